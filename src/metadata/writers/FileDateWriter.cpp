#include "metadata/writers/FileDateWriter.h"

#include "platform/Log.h"
#include "platform/files/FileAttributes.h"

namespace varnelle {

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
    if (!FileAttributes::setDates(path, creation, modification, &problem)) {
        ov_log("%s", qUtf8Printable(problem));
        if (error)
            *error = problem;
        return false;
    }
    return true;
}

} // namespace varnelle
