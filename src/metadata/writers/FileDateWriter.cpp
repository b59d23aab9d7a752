#include "metadata/writers/FileDateWriter.h"

#include "platform/Log.h"
#include "platform/files/FileAttributes.h"

#include <cmath>
#include <cstdlib>

namespace varnelle {

namespace {

// A last look at what the file says now, so that nothing is counted as changed that did not change (the
// platform layer refuses, or takes back, a modification date its file system cannot keep). The creation
// date is kept in whole seconds; a modification date may move by the file system's own granularity.
bool datesStuck(const QString &path, std::optional<Date> creation, std::optional<FileTime> modification, QString *problem)
{
    QString readError;
    const std::optional<FileAttributeSet> now = FileAttributes::read(path, &readError);
    if (!now) {
        *problem = QStringLiteral("Cannot read back the dates of \"%1\": %2").arg(path, readError);
        return false;
    }
    const auto unixSeconds = [](Date date) { return std::int64_t(std::floor(date.unixSeconds())); };
    if (creation) {
        const bool removed = FileAttributes::isRemovedCreationDate(*creation);
        const bool stuck = removed ? !now->creationDate
                                   : now->creationDate && now->creationDate->seconds == unixSeconds(*creation);
        if (!stuck) {
            *problem = QStringLiteral("The creation date of \"%1\" did not keep the value written").arg(path);
            return false;
        }
    }
    if (modification && !FileAttributes::keepsModificationDate(*modification, now->modificationDate)) {
        *problem = QStringLiteral("The modification date of \"%1\" did not keep the value written (the file system "
                                  "stored %2)")
                       .arg(path, now->modificationDate.toDate().toQDateTime().toString(Qt::ISODate));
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
                              std::optional<Date> modificationDate, QString *error)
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
        if (const std::optional<FileAttributeSet> current = FileAttributes::read(path)) {
            if (!creation && current->creationDateSource == CreationDateSource::macAttributes)
                creation = current->creationDateValue();
            if (!modification)
                modification = current->modificationDate;
        }
    }

    QString problem;
    if (!FileAttributes::setDates(path, creation, modification, &problem)
        || !datesStuck(path, creationDate, modificationDate ? modification : std::nullopt, &problem)) {
        ov_log("%s", qUtf8Printable(problem));
        if (error)
            *error = problem;
        return false;
    }
    return true;
}

} // namespace varnelle
