/*
 * Records used feature keys as empty marker files and answers queries from a cache in memory.
 * Queries and notes pass through keysLocked, which fills an identifier's key set from its folder
 * at the first use and then serves it from memory, so markers that another process writes
 * afterwards are not seen. noteUsage puts a new key in the cache first and then has persistMarker
 * create the file; encodeName and decodeName translate between keys and file names. The shared key
 * space takes the same path under a reserved identifier. m_mutex guards the cache but is not held
 * while a marker is written.
 */
#include "news/FeatureSignalStore.h"

#include "news/NewsFolders.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/files/LockedFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

namespace varnelle {

namespace {

const QString markerExtension = QStringLiteral("signal");

bool keepsItsForm(char32_t c)
{
    if (c == U'.' || c == U'_' || c == U'-')
        return true;
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

// Walks the name by code point, so a surrogate pair is judged and escaped as one character. For
// example ".a b" becomes "%2Ea%20b": the dot because it comes first, the space as one UTF-8 byte.
QString MarkerFileFeatureSignalStore::encodeName(const QString &name)
{
    QString encoded;
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype start = i;
        char32_t c = name[i].unicode();
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        const QString character = name.mid(start, i - start);
        if (keepsItsForm(c) && !(start == 0 && c == U'.')) {
            encoded += character;
        } else {
            for (const char byte : character.toUtf8())
                encoded += QLatin1Char('%')
                           + QString::number(static_cast<unsigned char>(byte), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        }
    }
    // Nothing was encoded only if the name is empty, which is returned as it came.
    return encoded.isEmpty() ? name : encoded;
}

std::optional<QString> MarkerFileFeatureSignalStore::decodeName(const QString &fileName)
{
    const QByteArray raw = fileName.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes += raw[i];
            continue;
        }
        // Two hex digits must follow the "%": "a%4" has one, so it is refused.
        if (i + 2 >= raw.size())
            return std::nullopt;
        const int high = hexValue(QLatin1Char(raw[i + 1]));
        const int low = hexValue(QLatin1Char(raw[i + 2]));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    // A byte order mark that begins the name is the key's first character.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QString MarkerFileFeatureSignalStore::sharedBundleID()
{
    return QStringLiteral("__shared__");
}

MarkerFileFeatureSignalStore::MarkerFileFeatureSignalStore(const QString &directory)
    : m_root(directory.isEmpty() ? defaultDirectoryURL() : directory)
{
    makeFolder(m_root); // a failure shows up as failed notes
}

std::unique_ptr<MarkerFileFeatureSignalStore> MarkerFileFeatureSignalStore::forAppGroup(const QString &appGroupIdentifier)
{
    const QString container = appGroupContainerFolder(appGroupIdentifier);
    if (container.isEmpty())
        return nullptr;
    return std::make_unique<MarkerFileFeatureSignalStore>(QDir(container).filePath(QStringLiteral("feature-signals/v1")));
}

QString MarkerFileFeatureSignalStore::defaultDirectoryURL()
{
    return QDir(defaultSharedNewsFolder()).filePath(QStringLiteral("feature-signals/v1"));
}

// The caller must hold m_mutex, and must drop the returned reference before releasing it, since a
// later insertion may rehash the table. A missing folder lists no files and is cached as an empty
// set.
QSet<QString> &MarkerFileFeatureSignalStore::keysLocked(const QString &bundleID)
{
    auto it = m_cachedKeysByBundleID.find(bundleID);
    if (it != m_cachedKeysByBundleID.end())
        return *it;
    QSet<QString> keys;
    const QString folder = QDir(m_root).filePath(encodeName(bundleID));
    const QString suffix = QLatin1Char('.') + markerExtension;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (!name.endsWith(suffix))
            continue;
        // Names that do not decode are skipped, so a stray file does not hide the other keys.
        if (const auto key = decodeName(name.chopped(suffix.size())))
            keys.insert(*key);
    }
    return *m_cachedKeysByBundleID.insert(bundleID, keys);
}

bool MarkerFileFeatureSignalStore::persistMarker(const QString &bundleID, const QString &key)
{
    const QString folder = QDir(m_root).filePath(encodeName(bundleID));
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        const QString reason = QFileInfo::exists(folder) ? QStringLiteral("a file of that name is in the way")
                                                         : QStringLiteral("the folder cannot be created");
        systemLog(QStringLiteral("FeatureSignalStore: failed to create directory %1: %2").arg(folder, reason));
        return false;
    }
    const QString file = QDir(folder).filePath(encodeName(key) + QLatin1Char('.') + markerExtension);
    const int error = writeNewFile(file, QByteArray(), 0644);
    // EEXIST means the marker is already there, perhaps from another program, which is as good as
    // having created it.
    if (error == 0 || error == EEXIST)
        return true;
    systemLog(QStringLiteral("FeatureSignalStore: failed to persist %1 (errno=%2)").arg(file).arg(error));
    return false;
}

void MarkerFileFeatureSignalStore::noteUsage(const QString &bundleID, const QString &key)
{
    if (bundleID.isEmpty() || key.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        QSet<QString> &keys = keysLocked(bundleID);
        if (keys.contains(key))
            return;
        // Inserted before the file exists, so a second thread noting the same key returns early
        // instead of writing too.
        keys.insert(key);
    }
    if (!persistMarker(bundleID, key)) {
        std::lock_guard lock(m_mutex);
        // Taken back so that the next call tries the file again. The set is looked up anew because
        // the earlier reference lost its protection with the first lock.
        keysLocked(bundleID).remove(key);
    }
}

bool MarkerFileFeatureSignalStore::hasUsed(const QString &bundleID, const QString &key)
{
    if (bundleID.isEmpty() || key.isEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    return keysLocked(bundleID).contains(key);
}

QSet<QString> MarkerFileFeatureSignalStore::usedKeys(const QString &bundleID)
{
    if (bundleID.isEmpty())
        return {};
    std::lock_guard lock(m_mutex);
    // The result is copied while the lock is still held, so the caller's set is its own.
    return keysLocked(bundleID);
}

void MarkerFileFeatureSignalStore::noteSharedUsage(const QString &key)
{
    noteUsage(sharedBundleID(), key);
}

bool MarkerFileFeatureSignalStore::hasUsedShared(const QString &key)
{
    return hasUsed(sharedBundleID(), key);
}

QSet<QString> MarkerFileFeatureSignalStore::sharedKeys()
{
    return usedKeys(sharedBundleID());
}

} // namespace varnelle
