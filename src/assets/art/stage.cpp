/*
 * Turns a picture's bytes into a staged record that holds an upload form, a preview, hints and the
 * source itself. decode_art_file decodes the bytes and passes them on with the pixels to
 * stage_art_image, which derives the upload and the preview separately from the same decoded
 * picture, so a lossy upload never affects the preview. No state is kept between calls. The shape
 * tests divide by the height, so they need a height above zero.
 */
#include "assets/art/stage.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "assets/art/files.hpp"
#include "assets/art/image_ops.hpp"

namespace assets {

ArtKind slot_for_shape(int width, int height)
{
    // The casts keep the division from truncating: 600×900 gives 0.67 and is a cover, 1920×620
    // gives 3.1 and is a hero, 512×512 gives 1 and is an icon.
    const float r = static_cast<float>(width) / static_cast<float>(height);
    if (r < 0.85f) return ArtKind::Cover;
    if (r > 1.5f) return ArtKind::Hero;
    return ArtKind::Icon;
}

std::vector<std::string> art_hints(ArtKind kind, int w, int h)
{
    std::vector<std::string> hints;
    const float r = static_cast<float>(w) / static_cast<float>(h);
    switch (kind) {
    case ArtKind::Cover:
        // The deviation is relative to 2:3: 600×800 has r = 0.75, which is 12.5% off and passes,
        // while a square is 50% off and gets the hint.
        if (std::abs(r / 0.6666667f - 1.f) > 0.15f)
            hints.push_back(fmt::format("{}×{} is far from 2:3 portrait, so the card crops it.", w, h));
        if (h < 450) hints.push_back(fmt::format("{}×{} is small; it'll look soft (600×900 is ideal).", w, h));
        break;
    case ArtKind::Hero:
        if (r < 2.2f)
            hints.push_back(fmt::format("{}×{} isn't a wide banner (about 3:1), so the app page crops it a lot.", w, h));
        if (w < 1200) hints.push_back(fmt::format("{}×{} is small; it'll look soft (1920×620 is ideal).", w, h));
        break;
    case ArtKind::Icon:
        if (r < 0.9f || r > 1.11f) hints.push_back(fmt::format("{}×{} isn't square, so it gets cropped.", w, h));
        if (std::min(w, h) < 128) hints.push_back(fmt::format("{}×{} is tiny; 512×512 is ideal.", w, h));
        break;
    }
    return hints;
}

util::Result<art::StagedArt> stage_art_image(ArtKind kind, std::string file_name, std::string bytes,
                                             const util::RgbaImage& decoded)
{
    const int w = decoded.width;
    const int h = decoded.height;
    const ImageFormat format = sniff_format(bytes);
    const int limit = upload_limit(kind);
    art::StagedArt staged;
    if ((format == ImageFormat::Png || format == ImageFormat::Jpeg) && std::max(w, h) <= limit) {
        staged.upload_bytes = bytes;
        staged.extension = format == ImageFormat::Png ? "png" : "jpg";
        staged.upload_size = {w, h};
    } else {
        // Reached for another format or for a picture above the limit; one within the limit is
        // only re-encoded at its own size.
        util::RgbaImage upload = decoded;
        if (std::max(w, h) > limit) {
            auto [uw, uh] = fit_size(w, h, limit);
            upload = resize_lanczos3(decoded, uw, uh);
        }
        auto encoded = format == ImageFormat::Jpeg ? encode_jpeg(upload, 88) : encode_png(upload);
        if (!encoded) return std::unexpected(std::move(encoded.error()));
        staged.upload_bytes = std::move(*encoded);
        staged.extension = format == ImageFormat::Jpeg ? "jpg" : "png";
        staged.upload_size = {upload.width, upload.height};
    }
    const int preview = art_limit(kind);
    if (std::max(w, h) > preview) {
        auto [pw, ph] = fit_size(w, h, preview);
        staged.preview = resize_box(decoded, pw, ph);
    } else {
        staged.preview = decoded;
    }
    // Hints judge the source's size, not that of the reduced upload.
    staged.hints = art_hints(kind, w, h);
    // The strings are moved last because the bytes are sniffed and perhaps copied into the upload
    // above.
    staged.source_name = std::move(file_name);
    staged.source_bytes = std::move(bytes);
    staged.source_size = {w, h};
    return staged;
}

util::Result<art::StagedArt> decode_art_file(ArtKind kind, std::string file_name, std::string bytes)
{
    auto decoded = decode(bytes, staged_art_max_pixels);
    if (!decoded)
        return std::unexpected(std::move(decoded.error()).context(fmt::format("{} isn't a PNG or JPEG we can read", file_name)));
    return stage_art_image(kind, std::move(file_name), std::move(bytes), *decoded);
}

} // namespace assets
