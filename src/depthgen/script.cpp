/*
 * Carries a Python program as text and fills in its three placeholders. The program estimates
 * depth, scales it to 0–1 and saves it as a grayscale PNG; with --layers it goes on through
 * find_cuts, fold_fragments and push_pull to one strip per depth band. Cuts at 0.3 and 0.6 give
 * the bands 0–0.3, 0.3–0.6 and 0.6–1, so a 1600 × 900 picture becomes a 1600 × 2700 PNG.
 * split_layers depends on this agreement: equally high strips, as many as the manifest has bands,
 * in the same order.
 */
#include "depthgen/script.hpp"

#include <string_view>

#include "depthgen/pins.hpp"

namespace depthgen {

namespace {

// Run as: script, input picture, output depth PNG, optionally "--layers" with the layers PNG and
// the manifest (anywhere among the arguments). The layers come from k-means cuts on a one-in-16
// sample of the depth, small fragments folded into nearer layers, and each layer filled in
// behind (push-pull) as far as the banner may slide it.
constexpr std::string_view kScript = R"py(
"""Depth map and depth layers of a cover or hero picture, for the launcher's 3D effects.

Usage: cover-depth.py IMAGE [DEPTH_PNG] [--layers LAYERS_PNG MANIFEST_JSON]

The depth map is an 8-bit grayscale picture of the input's size, white = near. With --layers the
picture is also cut into at most four slices by depth, back to front, each filled in behind what
covers it and stacked top to bottom into one RGBA picture; the manifest lists each slice's depth
band. The paths written are printed, one a line.

The model is loaded from the folder OVRA_DEPTH_MODEL names, where the launcher's setup put the
pinned revision's files and checked them; nothing is looked up on the model hub.
"""

import json
import os
import sys

MODEL = "@MODEL@"
REVISION = "@REVISION@"
MODEL_DIR_VARIABLE = "@MODEL_DIR_VARIABLE@"

LAYER_MAX_WIDTH = 1600      # layers are for display at the banner's size
LAYERS = 4                  # k-means centres, so at most 4 layers
MIN_SHARE = 0.015           # a layer with less of the picture is folded into the one behind
SLIVER_PX = 12              # parts this thin (at layer size) are slivers
SPECK_PX = 400              # parts this small are slivers
ENCLOSED_MAX_SHARE = 0.02   # small parts bordered by something nearer belong to it
NEAR_CUT = 0.06             # small parts this close below the cut belong to the nearer layer
TOUCHING = 0.2              # small parts with this share of their border on nearer layers
SLIDE = 0.04                # how far the banner may slide a layer, of the width per side


def parse_args(argv):
    args = list(argv[1:])
    layers = None
    if "--layers" in args:
        at = args.index("--layers")
        if len(args) < at + 3:
            sys.exit("--layers needs the layers PNG and the manifest path")
        layers = (args[at + 1], args[at + 2])
        del args[at:at + 3]
    if not args:
        sys.exit(__doc__.strip().splitlines()[2])
    image = args[0]
    depth = args[1] if len(args) > 1 else os.path.join(os.path.dirname(image), "cover-depth.png")
    return image, depth, layers


def model_folder():
    folder = os.environ.get(MODEL_DIR_VARIABLE, "")
    if not folder or not os.path.isdir(folder):
        sys.exit(f"the depth model {MODEL} at {REVISION} isn't downloaded: install the 3D depth tools again")
    return folder


def predict_depth(image):
    """The model's forward pass alone: its depth estimate of the picture (larger = nearer) as an
    array of two or more dimensions, at whatever size the model gives."""
    # Before transformers is imported, which reads these once: the pinned files are all there is.
    os.environ["HF_HUB_OFFLINE"] = "1"
    os.environ["TRANSFORMERS_OFFLINE"] = "1"
    import torch
    from transformers import pipeline

    mps = getattr(torch.backends, "mps", None)
    device = "mps" if mps is not None and mps.is_available() else "cpu"
    estimator = pipeline("depth-estimation", model=model_folder(), device=device)
    return estimator(image)["predicted_depth"].detach().cpu().numpy()


def normalise_depth(predicted, size):
    """0 (far) to 1 (near) at the picture's size (width, height). What the model could not tell
    (NaN or infinite values) counts as far and takes no part in the range."""
    import cv2
    import numpy as np

    depth = np.asarray(predicted, dtype=np.float64)
    # Axes in front of the map go; a single value (a 1 x 1 picture's map, squeezed) is one pixel.
    while depth.ndim > 2:
        depth = depth[0]
    depth = np.atleast_2d(depth)
    known = np.isfinite(depth)
    if known.any():
        low, high = float(depth[known].min()), float(depth[known].max())
    else:
        low = high = 0.0
    if high > low:
        depth = np.where(known, (np.where(known, depth, low) - low) / (high - low), 0.0)
    else:
        depth = np.zeros_like(depth)
    width, height = size
    depth = cv2.resize(depth.astype(np.float32), (width, height), interpolation=cv2.INTER_CUBIC)
    return np.clip(depth, 0.0, 1.0).astype(np.float32)


def estimate_depth(image):
    return normalise_depth(predict_depth(image), image.size)


def find_cuts(depth):
    import numpy as np

    sample = depth[::4, ::4].ravel().astype(np.float64)
    centres = np.quantile(sample, np.linspace(0.1, 0.9, LAYERS))
    for _ in range(30):
        nearest = np.argmin(np.abs(sample[:, None] - centres[None, :]), axis=1)
        for j in range(LAYERS):
            members = sample[nearest == j]
            if members.size:
                centres[j] = members.mean()
    centres = np.sort(centres)
    cuts = (centres[:-1] + centres[1:]) / 2.0

    def share_at_or_above(value):
        return float(np.mean(sample >= value))

    kept = []
    last = 0.0
    for cut in cuts:
        if share_at_or_above(last) - share_at_or_above(cut) >= MIN_SHARE:
            kept.append(float(cut))
            last = float(cut)
    while kept and share_at_or_above(kept[-1]) < MIN_SHARE:
        kept.pop()
    return kept


def fold_fragments(labels, depth, cuts):
    import cv2
    import numpy as np

    height, width = labels.shape
    total = height * width
    ring = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (5, 5))
    for k in range(int(labels.max()) + 1):
        mask = (labels == k).astype(np.uint8)
        count, parts, stats, _ = cv2.connectedComponentsWithStats(mask, connectivity=8)
        for part in range(1, count):
            x, y, w, h = (int(v) for v in stats[part, :4])
            x0, y0 = max(x - 3, 0), max(y - 3, 0)
            x1, y1 = min(x + w + 3, width), min(y + h + 3, height)
            own = (parts[y0:y1, x0:x1] == part).astype(np.uint8)
            region = labels[y0:y1, x0:x1]
            around = (cv2.dilate(own, ring) > 0) & (own == 0)
            neighbours = region[around]
            nearer = neighbours[neighbours > k]
            if nearer.size == 0:
                continue
            area = int(own.sum())
            thickness = float(cv2.distanceTransform(own, cv2.DIST_L2, 3).max())
            enclosed = nearer.size / max(neighbours.size, 1)
            sliver = area <= SPECK_PX or thickness <= SLIVER_PX
            close = k < len(cuts) and float(depth[y0:y1, x0:x1][own > 0].mean()) >= cuts[k] - NEAR_CUT
            tucked = area <= ENCLOSED_MAX_SHARE * total and (enclosed >= TOUCHING or close)
            if sliver or tucked:
                values, counts = np.unique(nearer, return_counts=True)
                region[own > 0] = int(values[int(np.argmax(counts))])
    return labels


def push_pull(colour, known):
    import cv2
    import numpy as np

    weight = known.astype(np.float32)
    levels = [(colour * weight[..., None], weight)]
    while min(levels[-1][1].shape) > 8:
        c, w = levels[-1]
        levels.append((cv2.pyrDown(c), cv2.pyrDown(w)))
    c, w = levels[-1]
    fill = c / np.maximum(w, 1e-6)[..., None]
    for c, w in reversed(levels[:-1]):
        enlarged = cv2.pyrUp(fill, dstsize=(w.shape[1], w.shape[0]))
        own = c / np.maximum(w, 1e-6)[..., None]
        a = np.clip(w, 0.0, 1.0)[..., None]
        fill = own * a + enlarged * (1.0 - a)
    return np.clip(fill, 0, 255).astype(np.uint8)


def make_layers(image, depth, layers_png, manifest_path):
    import cv2
    import numpy as np
    from PIL import Image

    width, height = image.size
    if width > LAYER_MAX_WIDTH:
        # At least one row: a very wide strip of a picture would round to none.
        size = (LAYER_MAX_WIDTH, max(1, int(round(height * LAYER_MAX_WIDTH / width))))
        image = image.resize(size, Image.LANCZOS)
        depth = cv2.resize(depth, size, interpolation=cv2.INTER_AREA)
    width, height = image.size

    cuts = find_cuts(depth)
    bounds = [0.0] + cuts + [1.0]
    if cuts:
        labels = np.searchsorted(np.asarray(cuts), depth, side="right").astype(np.int32)
    else:
        labels = np.zeros(depth.shape, dtype=np.int32)
    labels = fold_fragments(labels, depth, cuts)

    reach = int(width * SLIDE * 2) + 8
    grow = cv2.getStructuringElement(cv2.MORPH_ELLIPSE, (2 * reach + 1, 2 * reach + 1))
    rgb = np.asarray(image, dtype=np.float32)
    strips = []
    for k in range(len(bounds) - 1):
        own = labels == k
        under = labels > k
        if k == 0:
            hidden = under
        else:
            hidden = under & (cv2.dilate(own.astype(np.uint8), grow) > 0)
        colour = push_pull(rgb, own)
        colour[own] = rgb[own].astype(np.uint8)
        if k == 0:
            alpha = np.full((height, width), 255, dtype=np.uint8)
        else:
            solid = np.where(own | hidden, 255.0, 0.0).astype(np.float32)
            soft = cv2.GaussianBlur(solid, (0, 0), 1.0)
            alpha = np.clip(np.round(np.where(hidden, solid, soft)), 0, 255).astype(np.uint8)
        strips.append(np.dstack([colour, alpha]))

    Image.fromarray(np.concatenate(strips, axis=0), "RGBA").save(layers_png, optimize=True)
    with open(manifest_path, "w", encoding="utf-8") as out:
        json.dump({"version": 1, "bands": [[bounds[i], bounds[i + 1]] for i in range(len(bounds) - 1)]}, out)
    print(layers_png)
    print(manifest_path)


def main(argv):
    import numpy as np
    from PIL import Image

    image_path, depth_path, layers = parse_args(argv)
    image = Image.open(image_path).convert("RGB")
    depth = estimate_depth(image)
    Image.fromarray(np.round(depth * 255.0).astype(np.uint8), "L").save(depth_path)
    print(depth_path)
    if layers is None:
        return 0
    make_layers(image, depth, layers[0], layers[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
)py";

// Replaces each occurrence of from, working left to right in the caller's string. The two texts
// may differ in length, since positions are always taken in the string as it stands after the last
// replacement. from must not be empty: an empty text is found at every position, the end included,
// so the loop would never finish. When from does not occur, the string stays as it is and the
// caller is not told.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // The search goes on behind the inserted text, so a value that itself contains the placeholder
    // is not expanded again and the loop ends. With "a@M@b@M@", from "@M@" and to "xy", the first
    // hit is at 1 and gives "axyb@M@"; the search resumes at 3, finds the second at 4, gives
    // "axybxy" and stops.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

// Builds the text anew on each call from the unchanged constant. The values land unescaped between
// double quotes in Python, so they must hold no double quote, backslash or line break, or the
// script would not parse or would read another value. Two things in the script depend on its
// wording: without an input picture it prints the third line of its docstring, so the usage line
// must stay there, and the docstring spells out OVRA_DEPTH_MODEL itself, so a change of
// kModelDirVariable does not reach it.
std::string depth_script()
{
    // The constant is a read-only view, so the replacements need this copy of their own. Dropping
    // the first character makes the text begin with the docstring's opening quotes; should the
    // script ever start right behind the raw string's delimiter, this would cut off one of those
    // quotes instead.
    std::string text(kScript.substr(1)); // without the line break after the opening delimiter
    // "@MODEL@" does not match inside "@MODEL_DIR_VARIABLE@", where an underscore follows MODEL
    // instead of the closing @, so these three calls do not depend on their order as long as no
    // value contains another placeholder.
    replace_all(text, "@MODEL@", kDepthModel);
    // The script uses the model's name and revision only in the message it exits with when the
    // model folder is not there. Which model runs is decided by the files in that folder, so
    // changing these two values alone does not change the depth.
    replace_all(text, "@REVISION@", kDepthModelRevision);
    // This one steers the script: model_folder looks up the environment variable of this name, and
    // whoever starts the script must set it to an existing folder. If it is unset, empty or names
    // no folder, the script exits before it has saved a depth PNG.
    replace_all(text, "@MODEL_DIR_VARIABLE@", kModelDirVariable);
    // A placeholder renamed in the script but not above would still be in this text, with no error
    // here; for the variable's name, the script would then look up the placeholder itself.
    return text;
}

} // namespace depthgen
