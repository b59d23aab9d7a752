// Times the uncached read of a file's attributes (statx plus the Mac attributes blob) over 100,000 files,
// with and without a blob. Reports microseconds per file.
#include "platform/BuildSettings.h"
#include "platform/files/FileAttributes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace varnelle;

namespace {

// Two benchmarks time FileAttributes::read over files made beforehand, one half bare and the other
// with attributes applied, so the gap between their figures shows what the blob adds. Both take
// their paths from one shared corpus and pass them to readAll, which does the timing and sets the
// counters.
constexpr int fileCount = 100000;

struct Corpus {
    QTemporaryDir dir;
    std::vector<QString> plain;    // no Mac attributes
    std::vector<QString> withBlob; // label, codes and creation date set

    Corpus()
        : dir(QDir(qEnvironmentVariable("VARNELLE_BUILD_DIR", QString::fromUtf8(build::buildDir)))
                  .absoluteFilePath(QStringLiteral("attributes-bench-XXXXXX")))
    {
        for (int i = 0; i < fileCount; ++i) {
            // Odd numbers get the blob, so each list ends up with 50,000 paths. For these, i % 8
            // is 1, 3, 5 or 7, never 0: file 13 gets label 5.
            const bool blob = i % 2 == 1;
            const QString path = dir.filePath(QStringLiteral("file %1.jpg").arg(i));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create %s", qPrintable(path));
            file.write("x");
            // Flushes the buffered byte before the attributes are applied through the path.
            file.close();
            if (blob) {
                MacAttributeChanges changes;
                changes.label = i % 8;
                changes.hfsTypeCode = 0x4A504547;
                changes.creationDate = Date(double(i));
                QString error;
                if (!FileAttributes::apply(path, changes, &error))
                    qFatal("%s", qPrintable(error));
            }
            (blob ? withBlob : plain).push_back(path);
        }
    }
};

Corpus &corpus()
{
    // Built on the first call and kept until exit, because the library may call a benchmark
    // function several times while it settles the iteration count.
    static Corpus shared;
    return shared;
}

void readAll(benchmark::State &state, const std::vector<QString> &paths)
{
    double micros = 0;
    std::int64_t files = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const QString &path : paths) {
            auto attributes = FileAttributes::read(path);
            benchmark::DoNotOptimize(attributes);
        }
        // The clock is read once per pass over the list, not per file, so its own cost hardly
        // counts.
        micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        files += std::int64_t(paths.size());
    }
    // A mean over all passes: 2 passes of 50,000 files in 500,000 microseconds give 5.
    state.counters["us_per_file"] = micros / double(files);
    state.SetItemsProcessed(files);
}

void BM_ReadAttributesWithoutBlob(benchmark::State &state)
{
    readAll(state, corpus().plain);
}

void BM_ReadAttributesWithBlob(benchmark::State &state)
{
    readAll(state, corpus().withBlob);
}

} // namespace

// Each iteration reads 50,000 files of each kind: 100,000 reads across the two benchmarks.
BENCHMARK(BM_ReadAttributesWithoutBlob)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadAttributesWithBlob)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
