/*
 * Wraps libcrypto's digest, random source and Base64 block functions in helpers that return plain
 * values. The one-shot hash runs through the incremental digest, and both Base64 forms share one
 * strict decoder: URL text is translated to the standard alphabet and padded before it goes there.
 * Random bytes and decoding report failure as a result, while a digest that cannot be set up
 * throws.
 */
#include "util/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace util {

// Owns the OpenSSL context. A moved-from Sha256 has no Impl, so it must be assigned to again
// before it is updated or finished.
struct Sha256::Impl {
    EVP_MD_CTX* ctx = nullptr;

    Impl()
    {
        ctx = EVP_MD_CTX_new();
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 is unavailable");
    }
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete; unique_ptr could not delete it from the header.
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::byte> data)
{
    // An empty span may carry a null pointer and adds nothing to the digest, so it is not passed
    // on.
    if (!data.empty()) EVP_DigestUpdate(impl_->ctx, data.data(), data.size());
}

void Sha256::update(std::string_view data)
{
    if (!data.empty()) EVP_DigestUpdate(impl_->ctx, data.data(), data.size());
}

Sha256Digest Sha256::finish()
{
    Sha256Digest out{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(impl_->ctx, out.data(), &len);
    // A finished context takes no more data until it is initialised again; this readies the object
    // for its next digest.
    EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr);
    return out;
}

Sha256Digest sha256(std::string_view data)
{
    Sha256 digest;
    digest.update(data);
    return digest.finish();
}

std::string to_hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first: 0x3F becomes "3f".
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string to_hex(std::string_view bytes)
{
    return to_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::string> random_bytes(std::size_t count)
{
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        return fail("the system's random source failed");
    return out;
}

std::string base64_encode(std::string_view bytes)
{
    // Four characters for every three bytes begun: 4 bytes give 4 * (6 / 3) = 8. The NUL that
    // EVP_EncodeBlock adds lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

namespace {

bool is_b64_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// EVP_DecodeBlock skips blanks and counts padding as zero bytes, so the text is checked
// strictly first and the padding taken off the length afterwards.
Result<std::string> decode_padded(std::string_view text)
{
    if (text.size() % 4 != 0) return fail("invalid Base64: length is not a multiple of 4");
    // At most two trailing '=' count as padding; a third, or one further in, fails the character
    // check below.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    for (std::size_t i = 0; i + pad < text.size(); ++i)
        if (!is_b64_char(text[i])) return failf("invalid Base64: unexpected character at {}", i);
    if (text.empty()) return std::string();
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return fail("invalid Base64");
    // "TQ==" has a pad of 2: the decoder reports 3 bytes and 1 remains, "M".
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

} // namespace

Result<std::string> base64_decode(std::string_view text) { return decode_padded(text); }

std::string base64url_encode(std::string_view bytes)
{
    std::string out = base64_encode(bytes);
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return out;
}

Result<std::string> base64url_decode(std::string_view text)
{
    // One character over a multiple of 4 holds 6 bits, less than a byte, so no encoding has that
    // length.
    if (text.size() % 4 == 1) return fail("invalid Base64: bad length");
    std::string padded;
    padded.reserve(text.size() + 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Refused before translation, since decode_padded would accept these characters and let
        // the two alphabets mix.
        if (c == '+' || c == '/' || c == '=') return failf("invalid Base64: unexpected character at {}", i);
        padded += c == '-' ? '+' : c == '_' ? '/' : c;
    }
    while (padded.size() % 4 != 0) padded += '=';
    return decode_padded(padded);
}

} // namespace util
