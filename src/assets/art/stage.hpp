#pragma once
// Checking a picture a maintainer stages: which slot its shape suits, the hints about its
// aspect and size, the upload form (the file itself when it is a PNG or JPEG within the kind's
// upload limit, else a resized re-encode) and the preview the interface shows. Pure work on
// bytes: the core runs it on a worker thread and puts the result into the app's slot.

#include <string>
#include <string_view>
#include <vector>

#include "art/records.hpp"
#include "util/error.hpp"
#include "util/image.hpp"

namespace assets {

using art::ArtKind;

// The slot a picture of this shape goes to when dropped: r = w / h in single precision; below
// 0.85 a cover, above 1.5 a hero, else (bounds included) an icon.
ArtKind slot_for_shape(int width, int height);

// The kind's aspect hint, then its size hint, for a source of this size (each only when due).
std::vector<std::string> art_hints(ArtKind kind, int width, int height);

// The staged image from the source bytes and their decoded picture. An encoding failure is the
// only error.
util::Result<art::StagedArt> stage_art_image(ArtKind kind, std::string file_name, std::string bytes,
                                             const util::RgbaImage& decoded);

// Decodes, then stage_art_image; "{name} isn't a PNG or JPEG we can read" with the decoder's
// error as its cause when the bytes do not decode.
util::Result<art::StagedArt> decode_art_file(ArtKind kind, std::string file_name, std::string bytes);

} // namespace assets
