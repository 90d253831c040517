/*
 * Maps file extensions to MIME types, MIME types to a preferred extension, and leading bytes to a
 * MIME type. The first two are binary searches through find_in over two constant tables, whose
 * order is checked at compile time. The third ignores names altogether and tests the content in a
 * fixed order: RIFF forms, ISO media brands, MPEG audio frames, then a signature list. All three
 * give nothing when there is no match, and the views they return point at string literals, so they
 * outlive the arguments.
 */
#include "util/mime_types.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "util/ascii.h"

namespace vlx {

namespace {

// Sorted by extension (lower case) for binary search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 100> kTypes = {{
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/aac"},
    {"apng", "image/apng"},
    {"avi", "video/x-msvideo"},
    {"avif", "image/avif"},
    {"bin", "application/octet-stream"},
    {"bmp", "image/bmp"},
    {"bz2", "application/x-bzip2"},
    {"c", "text/x-c"},
    {"cpp", "text/x-c"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"eml", "message/rfc822"},
    {"eot", "application/vnd.ms-fontobject"},
    {"epub", "application/epub+zip"},
    {"flac", "audio/flac"},
    {"gif", "image/gif"},
    {"go", "text/x-go"},
    {"gz", "application/gzip"},
    {"h", "text/x-c"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"ics", "text/calendar"},
    {"jar", "application/java-archive"},
    {"java", "text/x-java-source"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"jsonl", "application/jsonl"},
    {"jsx", "text/javascript"},
    {"key", "application/vnd.apple.keynote"},
    {"log", "text/plain"},
    {"m4a", "audio/mp4"},
    {"m4v", "video/mp4"},
    {"markdown", "text/markdown"},
    {"md", "text/markdown"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mjs", "text/javascript"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"numbers", "application/vnd.apple.numbers"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"opus", "audio/opus"},
    {"otf", "font/otf"},
    {"pages", "application/vnd.apple.pages"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"psd", "image/vnd.adobe.photoshop"},
    {"py", "text/x-python"},
    {"rar", "application/vnd.rar"},
    {"rb", "text/x-ruby"},
    {"rs", "text/x-rust"},
    {"rtf", "application/rtf"},
    {"sh", "application/x-sh"},
    {"sql", "application/sql"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tgz", "application/gzip"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"toml", "application/toml"},
    {"ts", "text/typescript"},
    {"tsv", "text/tab-separated-values"},
    {"tsx", "text/typescript"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"weba", "audio/webm"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"xz", "application/x-xz"},
    {"yaml", "application/yaml"},
    {"yml", "application/yaml"},
    {"zip", "application/zip"},
    {"zst", "application/zstd"},
}};
// Pairs compare by extension first, in byte order, which puts "7z" before the letters. The check
// also catches an array size left too large after a row is removed: the spare elements are empty
// pairs, which sort before every real row. It does not catch a repeated extension, for which the
// lookup would return the first row.
static_assert(std::is_sorted(kTypes.begin(), kTypes.end()));

// The preferred extension of every type above, sorted by type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 83> kExtensions = {{
    {"application/epub+zip", "epub"},
    {"application/gzip", "gz"},
    {"application/java-archive", "jar"},
    {"application/json", "json"},
    {"application/jsonl", "jsonl"},
    {"application/msword", "doc"},
    {"application/octet-stream", "bin"},
    {"application/pdf", "pdf"},
    {"application/rtf", "rtf"},
    {"application/sql", "sql"},
    {"application/toml", "toml"},
    {"application/vnd.apple.keynote", "key"},
    {"application/vnd.apple.numbers", "numbers"},
    {"application/vnd.apple.pages", "pages"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.ms-fontobject", "eot"},
    {"application/vnd.ms-powerpoint", "ppt"},
    {"application/vnd.oasis.opendocument.presentation", "odp"},
    {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
    {"application/vnd.oasis.opendocument.text", "odt"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.rar", "rar"},
    {"application/wasm", "wasm"},
    {"application/x-7z-compressed", "7z"},
    {"application/x-bzip2", "bz2"},
    {"application/x-sh", "sh"},
    {"application/x-tar", "tar"},
    {"application/x-xz", "xz"},
    {"application/xml", "xml"},
    {"application/yaml", "yaml"},
    {"application/zip", "zip"},
    {"application/zstd", "zst"},
    {"audio/aac", "aac"},
    {"audio/flac", "flac"},
    {"audio/midi", "mid"},
    {"audio/mp4", "m4a"},
    {"audio/mpeg", "mp3"},
    {"audio/ogg", "ogg"},
    {"audio/opus", "opus"},
    {"audio/wav", "wav"},
    {"audio/webm", "weba"},
    {"font/otf", "otf"},
    {"font/ttf", "ttf"},
    {"font/woff", "woff"},
    {"font/woff2", "woff2"},
    {"image/apng", "apng"},
    {"image/avif", "avif"},
    {"image/bmp", "bmp"},
    {"image/gif", "gif"},
    {"image/heic", "heic"},
    {"image/heif", "heif"},
    {"image/jpeg", "jpg"},
    {"image/png", "png"},
    {"image/svg+xml", "svg"},
    {"image/tiff", "tiff"},
    {"image/vnd.adobe.photoshop", "psd"},
    {"image/webp", "webp"},
    {"image/x-icon", "ico"},
    {"message/rfc822", "eml"},
    {"text/calendar", "ics"},
    {"text/css", "css"},
    {"text/csv", "csv"},
    {"text/html", "html"},
    {"text/javascript", "js"},
    {"text/markdown", "md"},
    {"text/plain", "txt"},
    {"text/tab-separated-values", "tsv"},
    {"text/typescript", "ts"},
    {"text/x-c", "c"},
    {"text/x-go", "go"},
    {"text/x-java-source", "java"},
    {"text/x-python", "py"},
    {"text/x-ruby", "rb"},
    {"text/x-rust", "rs"},
    {"video/mp4", "mp4"},
    {"video/mpeg", "mpeg"},
    {"video/ogg", "ogv"},
    {"video/quicktime", "mov"},
    {"video/webm", "webm"},
    {"video/x-matroska", "mkv"},
    {"video/x-msvideo", "avi"},
}};
// Only the order is checked here, not that the two tables agree: a type added to kTypes needs its
// own row in this table, or it has no extension. Where several extensions share a type, one is
// chosen, so "jpe", "jpeg" and "jpg" all lead to image/jpeg and back to "jpg".
static_assert(std::is_sorted(kExtensions.begin(), kExtensions.end()));

// Looks up an exact key in a table sorted by its first member; on an unsorted table the search
// could miss rows that are present. N is a template parameter because the two tables differ in
// length.
template <std::size_t N>
std::optional<std::string_view> find_in(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                        const std::string& key) {
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    // lower_bound gives the first row not less than the key, which need not be equal: "jpf" lands
    // on "jpg" and must be rejected. "zzz" sorts after the last row and gives end, which must be
    // tested before it is dereferenced.
    if (it == table.end() || it->first != key) return std::nullopt;
    return it->second;
}

// The length test comes first because substr throws when the offset lies past the end. Short input
// is simply no match: "ustar" at offset 257 needs at least 262 bytes.
bool starts_at(std::string_view bytes, std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

using namespace std::string_view_literals;

// The ISO base media file types (MP4, QuickTime, HEIF, AVIF) by their major brand.
std::optional<std::string_view> iso_media_type(std::string_view bytes) {
    // The file opens with a box: four bytes of size, then the box type "ftyp", then the major
    // brand at offset 8. The size varies between files, so it is not tested.
    if (!starts_at(bytes, 4, "ftyp")) return std::nullopt;
    // "ftyp" is complete after 8 bytes but the brand ends at byte 12; input cut in between gives
    // no type here.
    if (bytes.size() < 12) return std::nullopt;
    std::string_view brand = bytes.substr(8, 4);
    if (brand == "avif" || brand == "avis") return "image/avif";
    if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis") return "image/heic";
    if (brand == "mif1" || brand == "msf1") return "image/heif";
    // Brands are always four characters, padded with spaces, so the trailing blanks here and in
    // "M4A " are part of the comparison.
    if (brand == "qt  ") return "video/quicktime";
    if (brand == "M4A " || brand == "M4B ") return "audio/mp4";
    // Any other brand, such as "isom" or "mp42", is taken for MP4, so a new format in this
    // container needs its own test above this line.
    return "video/mp4";
}

}  // namespace

// The extension comes without its dot, as in the table: "PNG" is lowercased and gives image/png,
// while ".png" finds nothing.
std::optional<std::string_view> mime_type_for_extension(std::string_view extension) {
    return find_in(kTypes, ascii_lowercase(extension));
}

std::optional<std::string_view> extension_for_mime_type(std::string_view type) {
    // Parameters are cut off at the first semicolon, then blanks around the type are trimmed:
    // "Text/HTML ; charset=utf-8" becomes "text/html" and gives "html". Without a semicolon, find
    // returns npos and substr keeps the whole string.
    return find_in(kExtensions, ascii_lowercase(trim_ascii(type.substr(0, type.find(';')), " \t\r\n")));
}

// Needs only the start of the content; 262 bytes are enough for every test. A container is named
// by its own signature, not by what it carries, so a .docx file, being a ZIP archive, gives
// application/zip.
std::optional<std::string_view> sniff_mime_type(std::string_view bytes) {
    struct Signature {
        std::size_t offset;
        // Written with the sv suffix so that zero bytes count: "II*\x00"sv has four bytes, where a
        // conversion from a plain C string would stop at three. Some literals are split because a
        // hex escape takes every hex digit that follows it, so "\x00asm" would swallow the "a".
        std::string_view magic;
        std::string_view type;
    };
    // Longer and more specific signatures first where two could match.
    static constexpr Signature kSignatures[] = {
        {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
        {0, "\xff\xd8\xff"sv, "image/jpeg"},
        {0, "GIF87a"sv, "image/gif"},
        {0, "GIF89a"sv, "image/gif"},
        {0, "%PDF-"sv, "application/pdf"},
        {0, "PK\x03\x04"sv, "application/zip"},
        {0, "PK\x05\x06"sv, "application/zip"},
        {0, "PK\x07\x08"sv, "application/zip"},
        {0, "\x1f\x8b"sv, "application/gzip"},
        {0, "BZh"sv, "application/x-bzip2"},
        {0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
        {0,
         "\xfd"
         "7zXZ\x00"sv,
         "application/x-xz"},
        {0, "\x28\xb5\x2f\xfd"sv, "application/zstd"},
        {0, "Rar!\x1a\x07"sv, "application/vnd.rar"},
        {257, "ustar"sv, "application/x-tar"},
        {0, "{\\rtf"sv, "application/rtf"},
        {0,
         "\x00"
         "asm"sv,
         "application/wasm"},
        {0, "8BPS"sv, "image/vnd.adobe.photoshop"},
        {0, "II*\x00"sv, "image/tiff"},
        {0, "MM\x00*"sv, "image/tiff"},
        {0, "\x00\x00\x01\x00"sv, "image/x-icon"},
        {0, "BM"sv, "image/bmp"},
        {0, "ID3"sv, "audio/mpeg"},
        {0, "OggS"sv, "audio/ogg"},
        {0, "fLaC"sv, "audio/flac"},
        {0, "MThd"sv, "audio/midi"},
        {0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
        {0, "wOFF"sv, "font/woff"},
        {0, "wOF2"sv, "font/woff2"},
        {0, "OTTO"sv, "font/otf"},
        {0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
        {0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv, "application/msword"},
    };
    // RIFF keeps its size in bytes 4 to 7 and the form that tells the formats apart in bytes 8 to
    // 11, so one prefix in the signature list could not do this. An unknown form falls through to
    // the later tests.
    if (starts_at(bytes, 0, "RIFF") && bytes.size() >= 12) {
        std::string_view form = bytes.substr(8, 4);
        if (form == "WEBP") return "image/webp";
        if (form == "WAVE") return "audio/wav";
        if (form == "AVI ") return "video/x-msvideo";
    }
    // Must run before the signature list, since the leading box size can look like a signature: a
    // box of 256 bytes starts with 00 00 01 00, the same bytes as an icon file.
    if (auto iso = iso_media_type(bytes)) return iso;
    // MPEG audio frames without a tag: a frame sync and a valid layer.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xff &&
        (static_cast<unsigned char>(bytes[1]) & 0xe6) == 0xe2) {
        // The mask 0xe6 keeps the last three sync bits and the two layer bits, and 0xe2 asks for
        // Layer III: 0xfb & 0xe6 is 0xe2, a match. JPEG also starts with 0xff, but 0xd8 & 0xe6 is
        // 0xc0, so it passes on to the list. The casts matter where char is signed, as 0xff would
        // otherwise compare as -1.
        return "audio/mpeg";
    }
    // The first match wins, so order decides. A tar archive begins with the name of its first
    // member: for one named "BMW.txt" the "ustar" entry has to come before the two-byte "BM"
    // entry, or it would be taken for a bitmap.
    for (const Signature& s : kSignatures) {
        if (starts_at(bytes, s.offset, s.magic)) return s.type;
    }
    return std::nullopt;
}

}  // namespace vlx
