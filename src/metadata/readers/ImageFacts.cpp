#include "metadata/readers/ImageFacts.h"

#include "metadata/readers/HeifBoxes.h"
#include "platform/FilePath.h"
#include "platform/files/ReadableFile.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <cmath>
#include <mutex>

namespace varnelle {

namespace {

// Whole files are read into memory only for HEIF, whose boxes are walked here; anything larger than
// this is not read.
constexpr qint64 maximumHeifFileSize = 512ll * 1024 * 1024;
// More components than this are never one value of interest (a list is not filed anyway).
constexpr long maximumComponents = 64;

// The picture formats handed to exiv2. Its movie readers (QuickTime, RIFF, Matroska, ASF) are never
// used: movies are read through libavformat, and exiv2's movie readers can loop on damaged files.
bool isPictureType(int type)
{
    static const int pictureTypes[] = {
        Exiv2::ImageType::jpeg, Exiv2::ImageType::exv, Exiv2::ImageType::crw, Exiv2::ImageType::tiff,
        Exiv2::ImageType::mrw,  Exiv2::ImageType::png, Exiv2::ImageType::cr2, Exiv2::ImageType::raf,
        Exiv2::ImageType::orf,  Exiv2::ImageType::gif, Exiv2::ImageType::psd, Exiv2::ImageType::tga,
        Exiv2::ImageType::bmp,  Exiv2::ImageType::jp2, Exiv2::ImageType::rw2, Exiv2::ImageType::pgf,
        Exiv2::ImageType::webp,
    };
    for (const int pictureType : pictureTypes)
        if (type == pictureType)
            return true;
    return false;
}

std::mutex xmpToolkitMutex;

void lockXmpToolkit(void *, bool lock)
{
    if (lock)
        xmpToolkitMutex.lock();
    else
        xmpToolkitMutex.unlock();
}

void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The library's warnings about damaged files would reach standard error; a reader says nothing.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmpToolkit, nullptr);
    });
}

QString cleanText(const std::string &text)
{
    QString result = QString::fromUtf8(text.data(), qsizetype(text.size()));
    while (!result.isEmpty() && result.back() == QChar(0))
        result.chop(1);
    return result;
}

ImageValue convertValue(const Exiv2::Value &value)
{
    ImageValue result;
    const long count = std::min(value.count(), maximumComponents);
    // A comment (user comment, GPS processing method) is stored as undefined bytes behind a character-set
    // header; its text is what counts.
    if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&value)) {
        result.kind = ImageValue::Kind::text;
        result.texts << cleanText(comment->comment()).trimmed();
        return result;
    }
    switch (value.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::date:
    case Exiv2::time:
    case Exiv2::xmpText:
        result.kind = ImageValue::Kind::text;
        result.texts << cleanText(value.toString());
        break;
    case Exiv2::langAlt:
        if (const auto *alternatives = dynamic_cast<const Exiv2::LangAltValue *>(&value)) {
            auto it = alternatives->value_.find("x-default");
            if (it == alternatives->value_.end())
                it = alternatives->value_.begin();
            if (it != alternatives->value_.end()) {
                result.kind = ImageValue::Kind::text;
                result.texts << cleanText(it->second);
            }
        }
        break;
    case Exiv2::xmpBag:
    case Exiv2::xmpSeq:
    case Exiv2::xmpAlt:
        result.kind = ImageValue::Kind::texts;
        for (long i = 0; i < value.count(); ++i)
            result.texts << cleanText(value.toString(i));
        break;
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd:
        result.kind = ImageValue::Kind::numbers;
        result.integral = true;
        for (long i = 0; i < count; ++i)
            result.numbers.push_back(double(value.toLong(i)));
        break;
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
        result.kind = ImageValue::Kind::numbers;
        for (long i = 0; i < count; ++i) {
            const Exiv2::Rational r = value.toRational(i);
            if (r.second == 0)
                return ImageValue{}; // no number: nothing to file
            result.numbers.push_back(double(r.first) / double(r.second));
        }
        break;
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        result.kind = ImageValue::Kind::numbers;
        for (long i = 0; i < count; ++i) {
            const double number = value.toFloat(i);
            if (!std::isfinite(number))
                return ImageValue{};
            result.numbers.push_back(number);
        }
        break;
    default: {
        result.kind = ImageValue::Kind::data;
        const long size = value.size();
        if (size > 0 && size <= 16 * 1024 * 1024) {
            result.data.resize(size);
            value.copy(reinterpret_cast<Exiv2::byte *>(result.data.data()), Exiv2::bigEndian);
        }
        break;
    }
    }
    if (result.kind == ImageValue::Kind::numbers && result.numbers.empty())
        return ImageValue{};
    return result;
}

void collectExif(const Exiv2::ExifData &exif, ImageFacts &facts)
{
    for (const Exiv2::Exifdatum &datum : exif) {
        const QString key = QString::fromStdString(datum.key());
        if (!facts.values.contains(key))
            facts.values.insert(key, convertValue(datum.value()));
    }
}

// IPTC text is UTF-8 only where the envelope says so (ESC % G); without that record, text that is not
// valid UTF-8 is Latin-1, as older writers left it.
bool declaresUtf8(const Exiv2::IptcData &iptc)
{
    const auto it = iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
    return it != iptc.end() && it->value().toString() == "\x1b%G";
}

QString iptcText(const std::string &bytes, bool utf8Declared)
{
    QString text;
    if (utf8Declared) {
        text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (decoder.hasError())
            text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    }
    while (!text.isEmpty() && text.back() == QChar(0))
        text.chop(1);
    return text;
}

void collectIptc(const Exiv2::IptcData &iptc, ImageFacts &facts)
{
    const bool utf8Declared = declaresUtf8(iptc);
    for (const Exiv2::Iptcdatum &datum : iptc) {
        const QString key = QString::fromStdString(datum.key());
        const QString text = iptcText(datum.value().toString(), utf8Declared);
        auto it = facts.values.find(key);
        if (it == facts.values.end()) {
            ImageValue value;
            value.kind = ImageValue::Kind::text;
            value.texts << text;
            facts.values.insert(key, value);
        } else {
            // A repeated dataset (keywords) is one list.
            it->kind = ImageValue::Kind::texts;
            it->texts << text;
        }
    }
}

void collectXmp(const Exiv2::XmpData &xmp, ImageFacts &facts)
{
    for (const Exiv2::Xmpdatum &datum : xmp) {
        const QString key = QString::fromStdString(datum.key());
        if (!facts.values.contains(key))
            facts.values.insert(key, convertValue(datum.value()));
    }
}

QByteArray readHead(QIODevice &device, qint64 size)
{
    device.seek(0);
    return device.read(size);
}

quint32 bigEndian32(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}

// PNG's pHYs chunk (the device is just past its type): pixels per metre, unit 1 = metre. 72 dpi is
// stored as 2835 per metre, so the result is rounded to whole dots per inch.
void readPhysicalPixelDimensions(QIODevice &device, ImageFacts &facts)
{
    const QByteArray data = device.read(9);
    if (data.size() < 9 || quint8(data[8]) != 1)
        return;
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
    if (head.size() >= 4 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xD8) {
        qint64 position = 2;
        for (int guard = 0; guard < 10000; ++guard) {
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
            if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
                position += 2;
                continue;
            }
            if (code == 0xD9 || code == 0xDA)
                return;
            const QByteArray segment = device.read(16);
            if (segment.size() < 2)
                return;
            const int length = (quint8(segment[0]) << 8) | quint8(segment[1]);
            if (length < 2)
                return;
            // JFIF: "JFIF\0", version, unit (1 inch, 2 centimetre, 0 only an aspect ratio), densities.
            if (code == 0xE0 && segment.size() >= 16 && segment.mid(2, 5) == QByteArrayView("JFIF\0", 5)) {
                const int unit = quint8(segment[9]);
                const double x = (quint8(segment[10]) << 8) | quint8(segment[11]);
                const double y = (quint8(segment[12]) << 8) | quint8(segment[13]);
                if ((unit == 1 || unit == 2) && x > 0 && y > 0) {
                    const double factor = unit == 2 ? 2.54 : 1.0;
                    facts.dotsPerInchWidth = x * factor;
                    facts.dotsPerInchHeight = y * factor;
                }
            }
            const bool startOfFrame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
            if (startOfFrame) {
                if (segment.size() < 8)
                    return;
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
    if (head.size() >= 26 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR") {
        const int bitDepth = quint8(head[24]);
        const int colourType = quint8(head[25]);
        facts.bitsPerComponent = colourType == 3 ? 8 : bitDepth;
        facts.colorModel = (colourType == 0 || colourType == 4) ? QStringLiteral("Gray") : QStringLiteral("RGB");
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
            if (type == "IDAT" || type == "IEND")
                break;
            if (type == "tRNS")
                alpha = true;
            if (type == "pHYs" && bigEndian32(chunk, 0) == 9)
                readPhysicalPixelDimensions(device, facts);
            position += 12 + qint64(bigEndian32(chunk, 0));
        }
        facts.hasAlpha = alpha;
        return;
    }
    if (head.size() >= 30 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
        const QByteArray chunk = head.mid(12, 4);
        facts.bitsPerComponent = 8;
        facts.colorModel = QStringLiteral("RGB");
        if (chunk == "VP8X")
            facts.hasAlpha = (quint8(head[20]) & 0x10) != 0;
        else if (chunk == "VP8L" && quint8(head[20]) == 0x2F)
            facts.hasAlpha = ((quint8(head[24]) >> 4) & 1) != 0;
        else if (chunk == "VP8 ")
            facts.hasAlpha = false;
        return;
    }
}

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
    const double factor = !unit || *unit == 2 ? 1.0 : *unit == 3 ? 2.54 : 0.0;
    if (factor == 0 || (!x && !y))
        return;
    facts.dotsPerInchWidth = x ? std::optional<double>(*x * factor) : std::nullopt;
    facts.dotsPerInchHeight = y ? std::optional<double>(*y * factor) : std::nullopt;
}

// TIFF-like files describe their samples in tags.
void readTiffSampleFacts(ImageFacts &facts)
{
    if (facts.bitsPerComponent)
        return;
    const ImageValue *bits = facts.value("Exif.Image.BitsPerSample");
    if (bits && bits->kind == ImageValue::Kind::numbers)
        facts.bitsPerComponent = int(bits->numbers.front());
    if (const ImageValue *photometric = facts.value("Exif.Image.PhotometricInterpretation");
        photometric && photometric->kind == ImageValue::Kind::numbers) {
        const int kind = int(photometric->numbers.front());
        facts.colorModel = kind <= 1 ? QStringLiteral("Gray") : kind == 5 ? QStringLiteral("CMYK") : QStringLiteral("RGB");
    }
    if (bits)
        facts.hasAlpha = facts.value("Exif.Image.ExtraSamples") != nullptr;
}

std::optional<ImageFacts> factsFromImage(Exiv2::Image &image, QIODevice &device)
{
    image.readMetadata();
    ImageFacts facts;
    collectExif(image.exifData(), facts);
    collectIptc(image.iptcData(), facts);
    collectXmp(image.xmpData(), facts);
    if (image.pixelWidth() > 0 && image.pixelHeight() > 0) {
        facts.pixelWidth = image.pixelWidth();
        facts.pixelHeight = image.pixelHeight();
    }
    facts.mimeType = QString::fromStdString(image.mimeType());
    QByteArray profile;
    if (image.iccProfileDefined()) {
        const Exiv2::DataBuf *buffer = image.iccProfile();
        profile = QByteArray(reinterpret_cast<const char *>(buffer->pData_), qsizetype(buffer->size_));
    } else if (const ImageValue *tiffProfile = facts.value("Exif.Image.InterColorProfile")) {
        profile = tiffProfile->data;
    }
    facts.profileName = iccProfileDescription(profile);
    readHeaderFacts(device, facts);
    readTiffSampleFacts(facts);
    readExifResolution(facts);
    return facts;
}

std::optional<ImageFacts> factsFromHeif(const QByteArray &bytes)
{
    const std::optional<HeifContents> contents = parseHeif(bytes);
    if (!contents)
        return std::nullopt;
    ImageFacts facts;
    facts.pixelWidth = contents->width;
    facts.pixelHeight = contents->height;
    facts.mimeType = bytes.mid(8, 4).startsWith("avi") ? QStringLiteral("image/avif") : QStringLiteral("image/heic");
    facts.profileName = iccProfileDescription(contents->iccProfile);
    if (!contents->exif.isEmpty() && contents->exif.size() < 0x7FFFFFFF) {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(contents->exif.constData()),
                                  uint32_t(contents->exif.size()));
        collectExif(exif, facts);
        readExifResolution(facts);
    }
    if (!contents->xmp.isEmpty()) {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, contents->xmp.toStdString()) == 0)
            collectXmp(xmp, facts);
    }
    return facts;
}

} // namespace

namespace {

// A preview larger than this is no thumbnail worth reading.
constexpr long maximumPreviewBytes = 64l * 1024 * 1024;

QByteArray heifPreview(const QByteArray &bytes)
{
    const std::optional<HeifContents> contents = parseHeif(bytes);
    if (!contents || contents->exif.isEmpty() || contents->exif.size() >= 0x7FFFFFFF)
        return {};
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(contents->exif.constData()),
                              uint32_t(contents->exif.size()));
    const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(exif).copy();
    if (!thumbnail.pData_ || thumbnail.size_ <= 0 || thumbnail.size_ > maximumPreviewBytes)
        return {};
    return QByteArray(reinterpret_cast<const char *>(thumbnail.pData_), thumbnail.size_);
}

QByteArray largestPreview(Exiv2::Image &image)
{
    image.readMetadata();
    Exiv2::PreviewManager previews(image);
    const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
    // Listed from the smallest to the largest.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->size_ == 0 || it->size_ > uint32_t(maximumPreviewBytes))
            continue;
        const Exiv2::PreviewImage preview = previews.getPreviewImage(*it);
        if (preview.pData() && preview.size() > 0)
            return QByteArray(reinterpret_cast<const char *>(preview.pData()), int(preview.size()));
    }
    return {};
}

} // namespace

QByteArray readEmbeddedPreview(const QString &path)
{
    QFile file;
    if (!openRegularFileForReading(file, path))
        return {};
    prepareExiv2();
    try {
        const QByteArray head = file.read(16);
        if (looksLikeHeif(head)) {
            if (file.size() > maximumHeifFileSize)
                return {};
            file.seek(0);
            return heifPreview(file.readAll());
        }
        const std::string name = nativePath(path).toStdString();
        if (!isPictureType(Exiv2::ImageFactory::getType(name)))
            return {};
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(name);
        return image.get() ? largestPreview(*image) : QByteArray();
    } catch (...) {
        return {};
    }
}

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
    prepareExiv2();
    try {
        const QByteArray head = file.read(16);
        if (looksLikeHeif(head)) {
            if (file.size() > maximumHeifFileSize)
                return std::nullopt;
            file.seek(0);
            return factsFromHeif(file.readAll());
        }
        const std::string name = nativePath(path).toStdString();
        if (!isPictureType(Exiv2::ImageFactory::getType(name)))
            return std::nullopt;
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(name);
        if (!image.get())
            return std::nullopt;
        return factsFromImage(*image, file);
    } catch (const std::exception &) {
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ImageFacts> readImageFacts(const QByteArray &bytes)
{
    prepareExiv2();
    try {
        if (looksLikeHeif(bytes))
            return factsFromHeif(bytes);
        if (bytes.isEmpty())
            return std::nullopt;
        const auto *data = reinterpret_cast<const Exiv2::byte *>(bytes.constData());
        if (!isPictureType(Exiv2::ImageFactory::getType(data, long(bytes.size()))))
            return std::nullopt;
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, long(bytes.size()));
        if (!image.get())
            return std::nullopt;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return factsFromImage(*image, buffer);
    } catch (const std::exception &) {
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

QString iccProfileDescription(const QByteArray &profile)
{
    if (profile.size() < 132)
        return {};
    const quint32 tagCount = bigEndian32(profile, 128);
    if (tagCount > quint32((profile.size() - 132) / 12))
        return {};
    for (quint32 i = 0; i < tagCount; ++i) {
        const qsizetype entry = 132 + qsizetype(i) * 12;
        if (profile.mid(entry, 4) != "desc")
            continue;
        const quint32 offset = bigEndian32(profile, entry + 4);
        const quint32 size = bigEndian32(profile, entry + 8);
        if (offset > quint32(profile.size()) || size > quint32(profile.size()) - offset || size < 12)
            return {};
        const QByteArray tag = profile.mid(offset, size);
        if (tag.startsWith("desc")) {
            const quint32 length = bigEndian32(tag, 8);
            if (length > quint32(tag.size() - 12))
                return {};
            QByteArray text = tag.mid(12, length);
            const qsizetype nul = text.indexOf('\0');
            if (nul >= 0)
                text.truncate(nul);
            return QString::fromLatin1(text);
        }
        if (tag.startsWith("mluc") && tag.size() >= 16) {
            const quint32 records = bigEndian32(tag, 8);
            const quint32 recordSize = bigEndian32(tag, 12);
            if (records == 0 || recordSize < 12 || tag.size() < 28)
                return {};
            const quint32 length = bigEndian32(tag, 20);
            const quint32 start = bigEndian32(tag, 24);
            if (start > quint32(tag.size()) || length > quint32(tag.size()) - start)
                return {};
            QString text;
            for (quint32 at = start; at + 1 < start + length; at += 2)
                text.append(QChar(char16_t((quint8(tag[at]) << 8) | quint8(tag[at + 1]))));
            return text;
        }
        return {};
    }
    return {};
}

} // namespace varnelle
