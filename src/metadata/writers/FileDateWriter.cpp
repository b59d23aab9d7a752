#include "metadata/writers/FileDateWriter.h"

#include "platform/Log.h"
#include "platform/files/FileAttributes.h"

#include <cmath>
#include <cstdlib>

namespace varnelle {

namespace {

// A last look at the creation date the file has now, so that nothing is counted as changed that did not
// change. The creation date is kept in whole seconds. The modification date needs no second look:
// FileAttributes::setDates reads it back itself and takes back a date the file system did not keep.
bool creationDateStuck(const QString &path, Date creation, QString *problem)
{
    QString readError;
    const std::optional<FileAttributeSet> now = FileAttributes::read(path, &readError);
    if (!now) {
        *problem = QStringLiteral("Cannot read back the dates of \"%1\": %2").arg(path, readError);
        return false;
    }
    const bool removed = FileAttributes::isRemovedCreationDate(creation);
    const bool stuck = removed ? !now->creationDate
                               : now->creationDate
                                     && now->creationDate->seconds == std::int64_t(std::floor(creation.unixSeconds()));
    if (!stuck) {
        *problem = QStringLiteral("The creation date of \"%1\" did not keep the value written").arg(path);
        return false;
    }
    return true;
}

} // namespace

FileDateWriter &FileDateWriter::shared()
{
    static FileDateWriter *const writer = new FileDateWriter;
    return *writer;
}

bool FileDateWriter::setDates(const QString &path, std::optional<Date> creationDate,
                              std::optional<Date> modificationDate, QString *error, const FileAttributeSet *current)
{
    if (!creationDate && !modificationDate)
        return true;

    std::optional<Date> creation = creationDate;
    std::optional<FileTime> modification;
    if (modificationDate)
        modification = FileTime::fromDate(*modificationDate);

    if (!creationDate || !modificationDate) {
        // The date that is not changed is written back as it is. A creation date the file system merely
        // reports (birth time, or the modification date standing in for it) is not turned into a stored
        // one: setting the modification date does not move it.
        const std::optional<FileAttributeSet> read = current ? std::nullopt : FileAttributes::read(path);
        if (const FileAttributeSet *now = current ? current : read ? &*read : nullptr) {
            if (!creation && now->creationDateSource == CreationDateSource::macAttributes)
                creation = now->creationDateValue();
            if (!modification)
                modification = now->modificationDate;
        }
    }

    QString problem;
    if (!FileAttributes::setDates(path, creation, modification, &problem, current)
        || (creationDate && !creationDateStuck(path, *creationDate, &problem))) {
        ov_log("%s", qUtf8Printable(problem));
        if (error)
            *error = problem;
        return false;
    }
    return true;
}

bool FileDateWriter::refusesCreationDate(const QString &path, const std::optional<Date> &creation)
{
    if (!creation)
        return false;
    if (!FileAttributes::canStoreCreationDate(*creation))
        return true;
    const std::optional<FileStatus> status = FileAttributes::readStatus(path);
    return status && status->fileType == FileKind::symbolicLink;
}

} // namespace varnelle
