/*
 * Builds the ImageFacts of a picture from a path or from bytes, and fetches the preview embedded
 * in it. HEIF data is read whole and split by parseHeif, and the module only decodes its Exif and
 * XMP blocks. In other formats the module reads the embedded values first, then factsFromPicture
 * adds the profile name, header facts, TIFF sample facts and EXIF resolution, in that order,
 * because the later steps look at or replace what the earlier ones set. All readers share one
 * module table, loaded on first use, and without it they return nothing.
 */
#include "metadata/readers/ImageFacts.h"

#include "metadata/readers/HeifBoxes.h"
#include "metadata/readers/ImageModule.h"
#include "metadata/readers/ReaderText.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/files/ReadableFile.h"
#include "platform/modules/OwnModule.h"

#include <QBuffer>
#include <QFile>

#include <cmath>

namespace varnelle {

namespace {

// Whole files are read into memory only for HEIF, whose boxes are walked here; anything larger than
// this is not read.
constexpr qint64 maximumHeifFileSize = 512ll * 1024 * 1024;
// Rewinds first, so the result does not depend on where an earlier read left the device. It may
// hold fewer bytes than asked for, so callers check its size before indexing.
QByteArray readHead(QIODevice &device, qint64 size)
{
    device.seek(0);
    return device.read(size);
}

// The caller must make sure that bytes at to at + 3 exist.
quint32 bigEndian32(const QByteArray &b, qsizetype at)
{
    // Each byte goes through quint8 because char may be signed, and a byte such as 0x89 would
    // otherwise spread ones over the higher bits. The bytes 00 00 0B 13 give 2835.
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}

// PNG's pHYs chunk (the device is just past its type): pixels per metre, unit 1 = metre. 72 dpi is
// stored as 2835 per metre, so the result is rounded to whole dots per inch.
void readPhysicalPixelDimensions(QIODevice &device, ImageFacts &facts)
{
    const QByteArray data = device.read(9);
    // A unit byte other than 1 means the two numbers are only an aspect ratio, so no resolution is
    // set.
    if (data.size() < 9 || quint8(data[8]) != 1)
        return;
    // With 11811 pixels per metre, 11811 * 0.0254 = 299.9994, which rounds to 300. A zero on
    // either axis leaves both values unset.
    const double x = bigEndian32(data, 0);
    const double y = bigEndian32(data, 4);
    if (x > 0 && y > 0) {
        facts.dotsPerInchWidth = std::round(x * 0.0254);
        facts.dotsPerInchHeight = std::round(y * 0.0254);
    }
}

// Bit depth, colour model and transparency from the headers of the common formats; what exiv2 does not
// report.
void readHeaderFacts(QIODevice &device, ImageFacts &facts)
{
    const QByteArray head = readHead(device, 64);
    // FF D8 opens a JPEG. Its segments are walked until a frame header gives the depth and
    // component count; a density found on the way is kept even if the walk ends early.
    if (head.size() >= 4 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xD8) {
        qint64 position = 2;
        // The cap bounds the work on a file made of endless fill bytes or tiny segments.
        for (int guard = 0; guard < 10000; ++guard) {
            // Each pass seeks afresh, because the reads below run past the marker and may reach
            // into the next segment.
            if (position >= device.size() || !device.seek(position))
                break;
            const QByteArray marker = device.read(2);
            if (marker.size() < 2 || quint8(marker[0]) != 0xFF)
                return;
            const quint8 code = quint8(marker[1]);
            if (code == 0xFF) { // fill byte
                position += 1;
                continue;
            }
            // These markers stand alone, with no length field, so only their two bytes are
            // skipped.
            if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
                position += 2;
                continue;
            }
            // At the end of the image or the start of the scan data there is no more header to
            // walk.
            if (code == 0xD9 || code == 0xDA)
                return;
            // Sixteen bytes reach past both the JFIF densities and the component count of a frame
            // header. The segment starts at its length field, so index 2 is the first payload
            // byte.
            const QByteArray segment = device.read(16);
            if (segment.size() < 2)
                return;
            // The length counts its own two bytes but not the marker. A segment at position 2 with
            // length 16 therefore puts the next marker at 2 + 2 + 16 = 20.
            const int length = (quint8(segment[0]) << 8) | quint8(segment[1]);
            if (length < 2)
                return;
            // JFIF: "JFIF\0", version, unit (1 inch, 2 centimetre, 0 only an aspect ratio), densities.
            if (code == 0xE0 && segment.size() >= 16 && segment.mid(2, 5) == QByteArrayView("JFIF\0", 5)) {
                const int unit = quint8(segment[9]);
                const double x = (quint8(segment[10]) << 8) | quint8(segment[11]);
                const double y = (quint8(segment[12]) << 8) | quint8(segment[13]);
                if ((unit == 1 || unit == 2) && x > 0 && y > 0) {
                    // Dots per centimetre become dots per inch: 100 per centimetre is stored as
                    // 254.
                    const double factor = unit == 2 ? 2.54 : 1.0;
                    facts.dotsPerInchWidth = x * factor;
                    facts.dotsPerInchHeight = y * factor;
                }
            }
            // C4, C8 and CC lie within the frame header range but are not frame headers: they are
            // Huffman tables, a reserved code and arithmetic coding conditions.
            const bool startOfFrame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
            if (startOfFrame) {
                if (segment.size() < 8)
                    return;
                // After the length come one byte of precision, two each of height and width, and
                // then the component count at index 7.
                facts.bitsPerComponent = quint8(segment[2]);
                const int components = quint8(segment[7]);
                facts.colorModel = components == 1 ? QStringLiteral("Gray")
                    : components == 4              ? QStringLiteral("CMYK")
                                                   : QStringLiteral("RGB");
                facts.hasAlpha = false;
                return;
            }
            position += 2 + length;
        }
        return;
    }
    // The IHDR chunk must come first, so its fields sit at fixed places: width at 16, height at
    // 20, bit depth at 24 and colour type at 25.
    if (head.size() >= 26 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR") {
        const int bitDepth = quint8(head[24]);
        const int colourType = quint8(head[25]);
        // In a palette image the depth is that of the indices, while the palette colours have 8
        // bits per component. A 4-bit palette image is thus reported as 8.
        facts.bitsPerComponent = colourType == 3 ? 8 : bitDepth;
        facts.colorModel = (colourType == 0 || colourType == 4) ? QStringLiteral("Gray") : QStringLiteral("RGB");
        // Types 4 and 6 carry an alpha channel of their own.
        bool alpha = colourType == 4 || colourType == 6;
        // A transparency chunk before the image data gives a palette or grey image its alpha.
        qint64 position = 8;
        for (int guard = 0; guard < 10000; ++guard) {
            if (position >= device.size() || !device.seek(position))
                break;
            const QByteArray chunk = device.read(8);
            if (chunk.size() < 8)
                break;
            const QByteArray type = chunk.mid(4, 4);
            // The walk ends at the image data, so the cost does not grow with the picture.
            if (type == "IDAT" || type == "IEND")
                break;
            if (type == "tRNS")
                alpha = true;
            // The size test comes first because the reader takes exactly nine bytes. It moves the
            // device, which does no harm since the next pass seeks by position.
            if (type == "pHYs" && bigEndian32(chunk, 0) == 9)
                readPhysicalPixelDimensions(device, facts);
            // Length, type and checksum take 12 bytes besides the data: the 13-byte IHDR at 8
            // leads to 8 + 12 + 13 = 33. The sum is 64-bit, so a huge length ends the loop rather
            // than wrapping around.
            position += 12 + qint64(bigEndian32(chunk, 0));
        }
        facts.hasAlpha = alpha;
        return;
    }
    // A WebP's first chunk has its name at 12 and its payload at 20.
    if (head.size() >= 30 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
        const QByteArray chunk = head.mid(12, 4);
        facts.bitsPerComponent = 8;
        facts.colorModel = QStringLiteral("RGB");
        // The extended header has an alpha flag in its first byte. The lossless header has a
        // signature byte, then 14 bits of width, 14 of height and one alpha bit: bit 28, which is
        // bit 4 of byte 24. Plain lossy data has no alpha, and an unknown first chunk leaves the
        // question open.
        if (chunk == "VP8X")
            facts.hasAlpha = (quint8(head[20]) & 0x10) != 0;
        else if (chunk == "VP8L" && quint8(head[20]) == 0x2F)
            facts.hasAlpha = ((quint8(head[24]) >> 4) & 1) != 0;
        else if (chunk == "VP8 ")
            facts.hasAlpha = false;
        return;
    }
}

// Gives a value only for a tag with exactly one number; a missing tag, a text or a list of numbers
// counts as absent.
std::optional<double> singleNumber(const ImageFacts &facts, const char *key)
{
    const ImageValue *value = facts.value(key);
    if (!value || value->kind != ImageValue::Kind::numbers || value->numbers.size() != 1)
        return std::nullopt;
    return value->numbers.front();
}

// EXIF resolution in inches or centimetres takes the place of the header's density (read before).
void readExifResolution(ImageFacts &facts)
{
    const std::optional<double> unit = singleNumber(facts, "Exif.Image.ResolutionUnit");
    const std::optional<double> x = singleNumber(facts, "Exif.Image.XResolution");
    const std::optional<double> y = singleNumber(facts, "Exif.Image.YResolution");
    // A missing unit counts as inches, and unit 3 is centimetres, so 100 becomes 254. Any other
    // unit gives factor 0, which keeps the header's density.
    const double factor = !unit || *unit == 2 ? 1.0 : *unit == 3 ? 2.54 : 0.0;
    if (factor == 0 || (!x && !y))
        return;
    // Both axes are replaced together: if EXIF has only one, the other is cleared, so a header
    // density is never paired with an EXIF one.
    facts.dotsPerInchWidth = x ? std::optional<double>(*x * factor) : std::nullopt;
    facts.dotsPerInchHeight = y ? std::optional<double>(*y * factor) : std::nullopt;
}

// TIFF-like files describe their samples in tags.
void readTiffSampleFacts(ImageFacts &facts)
{
    // A depth already set means readHeaderFacts recognised the format, and its answer stands over
    // the tags.
    if (facts.bitsPerComponent)
        return;
    const ImageValue *bits = facts.value("Exif.Image.BitsPerSample");
    // A tag of a floating-point type can hold any number: one no int holds names no depth and no model.
    if (bits && bits->kind == ImageValue::Kind::numbers)
        facts.bitsPerComponent = readerWholeNumber<int>(bits->numbers.front());
    // Kinds 0 and 1 are the two greyscale forms and 5 is separated ink; the rest, palette
    // included, are reported as RGB.
    if (const ImageValue *photometric = facts.value("Exif.Image.PhotometricInterpretation");
        photometric && photometric->kind == ImageValue::Kind::numbers) {
        if (const std::optional<int> kind = readerWholeNumber<int>(photometric->numbers.front()))
            facts.colorModel = *kind <= 1 ? QStringLiteral("Gray")
                               : *kind == 5 ? QStringLiteral("CMYK")
                                            : QStringLiteral("RGB");
    }
    // Alpha is decided only when the sample tag exists; otherwise it stays unknown rather than
    // false.
    if (bits)
        facts.hasAlpha = facts.value("Exif.Image.ExtraSamples") != nullptr;
}

// The module is opened once, by whichever reader thread comes first, and stays; when it cannot be, images
// read as unreadable files do and the reason is logged once.
const ImageModuleFunctions *imageModule()
{
    // Initialising a function's static is thread-safe, so concurrent first callers wait for one
    // load. A null result is kept too, so a failed load is not tried again.
    static const ImageModuleFunctions *const functions = []() -> const ImageModuleFunctions * {
        QString problem;
        const ImageModuleFunctions *table = nullptr;
        if (void *module = loadOwnModule(QLatin1String(imageModuleName), &problem)) {
            if (auto entry = reinterpret_cast<VarnelleImageModuleEntry>(
                    ownModuleSymbol(module, imageModuleEntry, QLatin1String(imageModuleName), &problem))) {
                table = entry();
                // The interface number is compared before any function of the table is called,
                // since a table of another layout could not be called correctly.
                if (table && table->interface != imageModuleInterface) {
                    problem = QStringLiteral("%1 was built for another version of the program")
                                  .arg(QLatin1String(imageModuleName));
                    table = nullptr;
                }
            }
        }
        if (!table)
            systemLog(QStringLiteral("Images are read as unreadable files: the image module %1 is not available: %2")
                          .arg(QLatin1String(imageModuleName), problem));
        return table;
    }();
    return functions;
}

// What the program adds to exiv2's reading of a picture: the profile's name and the facts of its header.
std::optional<ImageFacts> factsFromPicture(ImageFacts facts, const QByteArray &iccProfile, QIODevice &device)
{
    // The profile given by the module comes first; a TIFF-like file may hold it in a tag instead.
    QByteArray profile = iccProfile;
    if (profile.isEmpty())
        if (const ImageValue *tiffProfile = facts.value("Exif.Image.InterColorProfile"))
            profile = tiffProfile->data;
    facts.profileName = iccProfileDescription(profile);
    readHeaderFacts(device, facts);
    readTiffSampleFacts(facts);
    readExifResolution(facts);
    return facts;
}

// Here the size comes from the boxes, and the header and TIFF sample steps are not run. Missing
// Exif or XMP is fine, but a block that fails to decode makes the whole image unreadable.
std::optional<ImageFacts> factsFromHeif(const ImageModuleFunctions &module, const QByteArray &bytes)
{
    const std::optional<HeifContents> contents = parseHeif(bytes);
    if (!contents)
        return std::nullopt;
    ImageFacts facts;
    facts.pixelWidth = contents->width;
    facts.pixelHeight = contents->height;
    // Bytes 8 to 11 are the major brand of the ftyp box, so "avif" and "avis" give AVIF and other
    // brands HEIC.
    facts.mimeType = bytes.mid(8, 4).startsWith("avi") ? QStringLiteral("image/avif") : QStringLiteral("image/heic");
    facts.profileName = iccProfileDescription(contents->iccProfile);
    // An Exif block too long for a signed 32-bit size is passed over, and the remaining facts are
    // still returned.
    if (!contents->exif.isEmpty() && contents->exif.size() < 0x7FFFFFFF) {
        if (!module.decodeExif(contents->exif, facts))
            return std::nullopt;
        readExifResolution(facts);
    }
    if (!contents->xmp.isEmpty() && !module.decodeXmp(contents->xmp, facts))
        return std::nullopt;
    return facts;
}

// A preview larger than this is no thumbnail worth reading.
constexpr qint64 maximumPreviewBytes = 64ll * 1024 * 1024;

QByteArray heifPreview(const ImageModuleFunctions &module, const QByteArray &bytes)
{
    const std::optional<HeifContents> contents = parseHeif(bytes);
    if (!contents || contents->exif.isEmpty() || contents->exif.size() >= 0x7FFFFFFF)
        return {};
    return module.exifThumbnail(contents->exif, maximumPreviewBytes);
}

} // namespace

QByteArray readEmbeddedPreview(const QString &path)
{
    QFile file;
    if (!openRegularFileForReading(file, path))
        return {};
    const ImageModuleFunctions *module = imageModule();
    if (!module)
        return {};
    const QByteArray head = file.read(16);
    if (looksLikeHeif(head)) {
        if (file.size() > maximumHeifFileSize)
            return {};
        // The brand check consumed 16 bytes, and parseHeif needs the file from its first byte.
        file.seek(0);
        return heifPreview(*module, file.readAll());
    }
    return module->largestPreview(nativePath(path), maximumPreviewBytes);
}

// The pointer refers into the hash, so it is valid only while values is neither changed nor
// destroyed. Null means the key is absent.
const ImageValue *ImageFacts::value(const char *key) const
{
    const auto it = values.constFind(QLatin1String(key));
    return it == values.constEnd() ? nullptr : &it.value();
}

std::optional<ImageFacts> readImageFacts(const QString &path)
{
    // Only regular files: opening a pipe or a device would wait for data that may never come.
    QFile file;
    if (!openRegularFileForReading(file, path))
        return std::nullopt;
    const ImageModuleFunctions *module = imageModule();
    if (!module)
        return std::nullopt;
    const QByteArray head = file.read(16);
    if (looksLikeHeif(head)) {
        if (file.size() > maximumHeifFileSize)
            return std::nullopt;
        file.seek(0);
        return factsFromHeif(*module, file.readAll());
    }
    ImageFacts facts;
    QByteArray iccProfile;
    // The module gets the path, while the file opened here stays open for the header pass that
    // follows.
    if (!module->readFile(nativePath(path), facts, iccProfile))
        return std::nullopt;
    return factsFromPicture(std::move(facts), iccProfile, file);
}

std::optional<ImageFacts> readImageFacts(const QByteArray &bytes)
{
    const ImageModuleFunctions *module = imageModule();
    if (!module)
        return std::nullopt;
    if (looksLikeHeif(bytes))
        return factsFromHeif(*module, bytes);
    ImageFacts facts;
    QByteArray iccProfile;
    if (!module->readBytes(bytes, facts, iccProfile))
        return std::nullopt;
    // The buffer gives the bytes the same device interface as a file, so both overloads share
    // factsFromPicture.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return factsFromPicture(std::move(facts), iccProfile, buffer);
}

// Looks up the first "desc" entry of the tag table and decodes it by the type written in the tag
// itself. That entry decides: if it is malformed or of another type, the result is empty and no
// later entry is tried.
QString iccProfileDescription(const QByteArray &profile)
{
    // The header takes 128 bytes and the tag count four more, so the table starts at 132.
    if (profile.size() < 132)
        return {};
    const quint32 tagCount = bigEndian32(profile, 128);
    // Dividing the space left avoids an overflow from multiplying an untested count. A 300-byte
    // profile has room for (300 - 132) / 12 = 14 entries.
    if (tagCount > quint32((profile.size() - 132) / 12))
        return {};
    for (quint32 i = 0; i < tagCount; ++i) {
        const qsizetype entry = 132 + qsizetype(i) * 12;
        if (profile.mid(entry, 4) != "desc")
            continue;
        const quint32 offset = bigEndian32(profile, entry + 4);
        const quint32 size = bigEndian32(profile, entry + 8);
        // The size is compared with what remains after the offset, because offset + size could
        // wrap around in 32 bits. At least 12 bytes are needed for the type, the reserved field
        // and the count read below.
        if (offset > quint32(profile.size()) || size > quint32(profile.size()) - offset || size < 12)
            return {};
        const QByteArray tag = profile.mid(offset, size);
        if (tag.startsWith("desc")) {
            const quint32 length = bigEndian32(tag, 8);
            if (length > quint32(tag.size() - 12))
                return {};
            QByteArray text = tag.mid(12, length);
            // The counted length includes the terminating NUL, which must not end up in the
            // string.
            const qsizetype nul = text.indexOf('\0');
            if (nul >= 0)
                text.truncate(nul);
            return QString::fromLatin1(text);
        }
        // The version 4 form holds UTF-16 text in several languages; only the first record is
        // used, whatever its language.
        if (tag.startsWith("mluc") && tag.size() >= 16) {
            const quint32 records = bigEndian32(tag, 8);
            const quint32 recordSize = bigEndian32(tag, 12);
            if (records == 0 || recordSize < 12 || tag.size() < 28)
                return {};
            // The first record starts at 16 with four bytes of language and country, then the
            // text's length in bytes and its offset from the start of the tag.
            const quint32 length = bigEndian32(tag, 20);
            const quint32 start = bigEndian32(tag, 24);
            if (start > quint32(tag.size()) || length > quint32(tag.size()) - start)
                return {};
            QString text;
            // Two big-endian bytes make one UTF-16 unit, and an odd last byte is dropped: start 28
            // and length 5 read the pairs at 28 and 30 only.
            for (quint32 at = start; at + 1 < start + length; at += 2)
                text.append(QChar(char16_t((quint8(tag[at]) << 8) | quint8(tag[at + 1]))));
            return text;
        }
        return {};
    }
    return {};
}

} // namespace varnelle
