/*
 * Provides the pixel work between encoded bytes and RGBA images: format detection, decoding, two
 * kinds of scaling and encoding. The scalers and encoders share one check that the pixel buffer
 * matches the stated size, and work on tightly packed rows of four bytes per pixel. The box scaler
 * hands its work to stb, while the Lanczos scaler runs a horizontal and then a vertical pass over
 * float data.
 */
#include "assets/art/image_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

namespace assets {

namespace {

// The casts to size_t come before the multiplication, so large dimensions do not overflow int. The
// scalers and encoders rely on this check before they index or pass on the buffer.
bool valid(const util::RgbaImage& image)
{
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

// Windowed sinc with three lobes on each side. Near zero the formula would divide zero by zero, so
// its limit of 1 is returned.
double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-8) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// One pass of a separable Lanczos3 resample of a 4-channel float image along one axis.
std::vector<float> resample(const std::vector<float>& in, int in_w, int in_h, int out_w, int out_h, bool horizontal)
{
    const int from = horizontal ? in_w : in_h;
    const int to = horizontal ? out_w : out_h;
    const int lines = horizontal ? in_h : in_w;
    const double scale = static_cast<double>(from) / to;
    // Shrinking widens the filter by the scale so that every source sample contributes; enlarging
    // keeps the plain radius of 3. From 2400 to 1200 the scale is 2, the support 6 and the filter
    // scale 0.5.
    const double support = 3.0 * std::max(scale, 1.0);
    const double filter_scale = 1.0 / std::max(scale, 1.0);
    const int w_out = horizontal ? out_w : in_w;
    std::vector<float> out(static_cast<std::size_t>(w_out) * (horizontal ? in_h : out_h) * 4);
    std::vector<double> weights;
    for (int o = 0; o < to; ++o) {
        // Pixel centres lie at half positions. With scale 2, output 0 is centred at 1.0 and reads
        // inputs 0 to 7, the left end being cut off at the border.
        const double centre = (o + 0.5) * scale;
        const int left = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int right = std::min(from - 1, static_cast<int>(std::ceil(centre + support)));
        weights.assign(static_cast<std::size_t>(right - left + 1), 0.0);
        double total = 0;
        for (int i = left; i <= right; ++i) {
            const double w = lanczos3((i + 0.5 - centre) * filter_scale);
            weights[static_cast<std::size_t>(i - left)] = w;
            total += w;
        }
        // Weights cut off at a border do not add up to the same sum as inner ones. Dividing by the
        // total keeps flat areas at their value, and the fallback avoids a division by zero.
        if (total == 0) total = 1;
        for (int line = 0; line < lines; ++line) {
            double acc[4] = {0, 0, 0, 0};
            for (int i = left; i <= right; ++i) {
                const int x = horizontal ? i : line;
                const int y = horizontal ? line : i;
                // Input rows are in_w pixels wide and output rows w_out, which differ in the
                // horizontal pass.
                const float* p = &in[(static_cast<std::size_t>(y) * in_w + x) * 4];
                const double w = weights[static_cast<std::size_t>(i - left)];
                for (int c = 0; c < 4; ++c) acc[c] += p[c] * w;
            }
            const int x = horizontal ? o : line;
            const int y = horizontal ? line : o;
            float* q = &out[(static_cast<std::size_t>(y) * w_out + x) * 4];
            for (int c = 0; c < 4; ++c) q[c] = static_cast<float>(acc[c] / total);
        }
    }
    return out;
}

// stb may deliver the encoded file in several pieces, so each call adds to the string passed as
// context.
void append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

} // namespace

ImageFormat sniff_format(std::string_view bytes)
{
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::Png;
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
        static_cast<unsigned char>(bytes[2]) == 0xFF)
        return ImageFormat::Jpeg;
    // Bytes 4 to 7 of a RIFF file hold its size, so they are skipped between the two tags.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
        return ImageFormat::WebP;
    return ImageFormat::Other;
}

util::Result<util::RgbaImage> decode(std::string_view bytes, std::uint64_t max_pixels)
{
    return util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), max_pixels);
}

std::pair<int, int> fit_size(int w, int h, int side)
{
    if (w <= 0 || h <= 0 || side <= 0) return {std::max(w, 1), std::max(h, 1)};
    // The tighter side sets the factor. For 1920 × 1080 and side 1600 the ratios are about 0.833
    // and 1.481, giving 1600 × 900. For 4000 × 2 and side 256 the height rounds to 0 and is raised
    // to 1.
    const double factor = std::min(static_cast<double>(side) / w, static_cast<double>(side) / h);
    return {std::max(1, static_cast<int>(std::lround(w * factor))), std::max(1, static_cast<int>(std::lround(h * factor)))};
}

util::RgbaImage resize_box(const util::RgbaImage& image, int width, int height)
{
    // An unusable image or target size gives back an unchanged copy, not an error.
    if (!valid(image) || width <= 0 || height <= 0 || (width == image.width && height == image.height)) return image;
    util::RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // The zero strides mean packed rows. Naming channel 3 as alpha makes stb weight colours by it,
    // so the hidden colour of transparent pixels does not bleed into visible edges.
    stbir_resize_uint8_generic(image.pixels.data(), image.width, image.height, 0, out.pixels.data(), width, height, 0, 4,
                               3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

util::RgbaImage resize_lanczos3(const util::RgbaImage& image, int width, int height)
{
    if (!valid(image) || width <= 0 || height <= 0 || (width == image.width && height == image.height)) return image;
    std::vector<float> in(image.pixels.begin(), image.pixels.end());
    std::vector<float> across = resample(in, image.width, image.height, width, image.height, true);
    // The first pass has already changed the width, so this one takes the new width with the old
    // height.
    std::vector<float> done = resample(across, width, image.height, width, height, false);
    util::RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(done.size());
    // The filter has negative lobes and can overshoot at hard edges; without the clamp such values
    // would wrap around in the byte.
    for (std::size_t i = 0; i < done.size(); ++i)
        out.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(done[i]), 0L, 255L));
    return out;
}

util::Result<std::string> encode_png(const util::RgbaImage& image)
{
    if (!valid(image)) return util::fail("PNG encoding failed: the image is empty");
    std::string out;
    if (!stbi_write_png_to_func(append, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4))
        return util::fail("PNG encoding failed");
    return out;
}

util::Result<std::string> encode_jpeg(const util::RgbaImage& image, int quality)
{
    if (!valid(image)) return util::fail("JPEG encoding failed: the image is empty");
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    // The two indices advance by 4 and 3: pixel 2 is read from bytes 8 to 10 and written to bytes
    // 6 to 8.
    for (std::size_t i = 0, j = 0; i < image.pixels.size(); i += 4, j += 3) {
        rgb[j] = image.pixels[i];
        rgb[j + 1] = image.pixels[i + 1];
        rgb[j + 2] = image.pixels[i + 2];
    }
    std::string out;
    if (!stbi_write_jpg_to_func(append, &out, image.width, image.height, 3, rgb.data(), quality))
        return util::fail("JPEG encoding failed");
    return out;
}

} // namespace assets
