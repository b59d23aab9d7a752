// libFuzzer target for the metadata-index stand-in: any file contents, under a picture, movie or plain
// name, must give index values or nothing.
#include "metadata/readers/SpotlightHelper.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/varnelle-index-fuzz");
        QDir().mkpath(path);
        return path;
    }();
    static const char *const names[] = {"/f.jpg", "/f.heic", "/f.mp4", "/f.mp3", "/f.png", "/f.tif", "/f.webp", "/f"};
    const QString path = folder + QString::fromLatin1(names[size ? data[size - 1] % 8 : 0]);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    (void)varnelle::SpotlightHelper::shared().valuesFor(path);
    QFile::remove(path);
    return 0;
}
