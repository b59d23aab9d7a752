// The module "varnelle-exiv2": everything of the image readers that calls exiv2 (see ImageModule.h). It is
// loaded into programs that link none of our libraries' state, so it keeps none of its own beyond exiv2's
// set-up: no settings, no logging.
#include "metadata/readers/ImageFacts.h"
#include "metadata/readers/ImageModule.h"

#include <QStringDecoder>

#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

#include <cmath>
#include <memory>
#include <mutex>

namespace varnelle {

namespace {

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

// UTF-8 as QString::fromUtf8 reads it, except that a byte order mark that begins a value is kept as its
// first character. *hasError, when given, tells whether the bytes were not all UTF-8.
QString utf8Value(QByteArrayView bytes, bool *hasError = nullptr)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (hasError)
        *hasError = decoder.hasError();
    return text;
}

QString cleanText(const std::string &text)
{
    QString result = utf8Value(QByteArrayView(text.data(), qsizetype(text.size())));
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
    bool notUtf8 = false;
    QString text = utf8Value(QByteArrayView(bytes.data(), qsizetype(bytes.size())), &notUtf8);
    if (!utf8Declared && notUtf8)
        text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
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

bool collectPicture(Exiv2::Image &image, ImageFacts &facts, QByteArray &iccProfile)
{
    image.readMetadata();
    collectExif(image.exifData(), facts);
    collectIptc(image.iptcData(), facts);
    collectXmp(image.xmpData(), facts);
    if (image.pixelWidth() > 0 && image.pixelHeight() > 0) {
        facts.pixelWidth = image.pixelWidth();
        facts.pixelHeight = image.pixelHeight();
    }
    facts.mimeType = QString::fromStdString(image.mimeType());
    if (image.iccProfileDefined()) {
        const Exiv2::DataBuf *buffer = image.iccProfile();
        iccProfile = QByteArray(reinterpret_cast<const char *>(buffer->pData_), qsizetype(buffer->size_));
    }
    return true;
}

bool readPictureFile(const QByteArray &nativePath, ImageFacts &facts, QByteArray &iccProfile)
{
    try {
        const std::string name = nativePath.toStdString();
        if (!isPictureType(Exiv2::ImageFactory::getType(name)))
            return false;
        const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(name).release());
        return image.get() && collectPicture(*image, facts, iccProfile);
    } catch (...) {
        return false;
    }
}

bool readPictureBytes(const QByteArray &bytes, ImageFacts &facts, QByteArray &iccProfile)
{
    try {
        if (bytes.isEmpty())
            return false;
        const auto *data = reinterpret_cast<const Exiv2::byte *>(bytes.constData());
        if (!isPictureType(Exiv2::ImageFactory::getType(data, long(bytes.size()))))
            return false;
        const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(data, long(bytes.size())).release());
        return image.get() && collectPicture(*image, facts, iccProfile);
    } catch (...) {
        return false;
    }
}

void decodeExifBlock(const QByteArray &exif, Exiv2::ExifData &data)
{
    if (exif.size() >= 0x7FFFFFFF)
        throw std::length_error("EXIF block too large");
    Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte *>(exif.constData()), uint32_t(exif.size()));
}

bool decodeExif(const QByteArray &exif, ImageFacts &facts)
{
    try {
        Exiv2::ExifData data;
        decodeExifBlock(exif, data);
        collectExif(data, facts);
        return true;
    } catch (...) {
        return false;
    }
}

bool decodeXmp(const QByteArray &xmp, ImageFacts &facts)
{
    try {
        Exiv2::XmpData data;
        if (Exiv2::XmpParser::decode(data, xmp.toStdString()) == 0)
            collectXmp(data, facts);
        return true;
    } catch (...) {
        return false;
    }
}

QByteArray largestPreview(const QByteArray &nativePath, qint64 maximumBytes)
{
    try {
        const std::string name = nativePath.toStdString();
        if (!isPictureType(Exiv2::ImageFactory::getType(name)))
            return {};
        const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(name).release());
        if (!image.get())
            return {};
        image->readMetadata();
        Exiv2::PreviewManager previews(*image);
        const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
        // Listed from the smallest to the largest.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->size_ == 0 || it->size_ > quint64(maximumBytes))
                continue;
            const Exiv2::PreviewImage preview = previews.getPreviewImage(*it);
            if (preview.pData() && preview.size() > 0)
                return QByteArray(reinterpret_cast<const char *>(preview.pData()), qsizetype(preview.size()));
        }
        return {};
    } catch (...) {
        return {};
    }
}

QByteArray exifThumbnail(const QByteArray &exif, qint64 maximumBytes)
{
    try {
        Exiv2::ExifData data;
        decodeExifBlock(exif, data);
        const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(data).copy();
        if (!thumbnail.pData_ || thumbnail.size_ <= 0 || thumbnail.size_ > maximumBytes)
            return {};
        return QByteArray(reinterpret_cast<const char *>(thumbnail.pData_), qsizetype(thumbnail.size_));
    } catch (...) {
        return {};
    }
}

std::mutex xmpToolkitMutex;

// exiv2's XMP toolkit is not safe on several threads at once without this lock; the readers run on several.
void lockXmpToolkit(void *, bool lock)
{
    if (lock)
        xmpToolkitMutex.lock();
    else
        xmpToolkitMutex.unlock();
}

} // namespace

} // namespace varnelle

// The module's one entry, called once by the program that opens it.
extern "C" __attribute__((visibility("default"))) const varnelle::ImageModuleFunctions *varnelle_image_module()
{
    using namespace varnelle;
    static const ImageModuleFunctions functions = [] {
        // The library's warnings about damaged files would reach standard error; a reader says nothing.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmpToolkit, nullptr);
        return ImageModuleFunctions{imageModuleInterface, readPictureFile, readPictureBytes, decodeExif,
                                    decodeXmp, largestPreview, exifThumbnail};
    }();
    return &functions;
}
