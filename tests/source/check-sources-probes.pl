#!/usr/bin/perl
# The source checks catch each way round them: every probe, added alone to a scratch copy of the tree's
# sources, layer table, drawing and lists, must make check-sources.pl fail with the problems it names (file,
# line and rule), and print none of those it must not; a probe of harmless code must pass. A last probe gives
# check-compiles-alone.pl a header that compiles only after what its .cpp includes first.
# Usage: check-sources-probes.pl <source tree> [<C++ compiler>]
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Copy qw(copy);
use File::Find;
use File::Path qw(make_path remove_tree);
use File::Temp qw(tempdir);
use JSON::PP qw(encode_json);

my $top = shift @ARGV or die "usage: $0 <source tree> [<C++ compiler>]\n";
my $compiler = shift @ARGV;
my $here = dirname(__FILE__);
my $scratch = tempdir('check-sources-XXXXXX', TMPDIR => 1, CLEANUP => 1);

sub copyInto {
    my ($from, $to) = @_;
    make_path(dirname($to));
    copy($from, $to) or die "cannot copy $from: $!\n";
}
my $callList = 'tests/source/allowed-system-calls.txt';
my $cycleList = 'tests/source/allowed-include-cycles.txt';
copyInto("$top/$_", "$scratch/$_") for 'docs/ARCHITECTURE.md', 'cmake/layers.txt', $callList, $cycleList;
find({no_chdir => 1, wanted => sub {
    return unless /\.(?:h|cpp)$/ && -f $_;
    (my $rel = $_) =~ s{^\Q$top\E/+}{};
    copyInto($_, "$scratch/$rel");
}}, "$top/src");

# The number of lines of a file of the tree: a line added to it is the next one.
sub linesOf {
    open my $in, '<', "$top/$_[0]" or die "cannot read $top/$_[0]: $!\n";
    my @lines = <$in>;
    return scalar @lines;
}
my $nextCall = linesOf($callList) + 1;
my $nextCycle = linesOf($cycleList) + 1;
my $storageLine = linesOf('src/metadata/store/MetadataStorage.h') + 1;
my $placementLine = linesOf('src/shell/menus/MenuPlacement.h') + 1;

# Each probe: its name, the text it adds to files of the tree (new files, or the end of existing ones), the
# problems the check must print (patterns) and those it must not. No problem wanted: the check must pass.
my @probes = (
    ['an angle-bracket include of core in metadata',
     {'src/metadata/Probe.cpp' => "#include <core/engine/ProcessingEngine.h>\n"},
     [qr{^metadata/Probe\.cpp:1: \[layers\] metadata includes <core/engine/ProcessingEngine\.h>.* cmake/layers\.txt lets metadata include only}m]],
    ['a relative include of core in metadata',
     {'src/metadata/readers/Probe.cpp' => "// climbs\n#include \"../../core/engine/ProcessingEngine.h\"\n"},
     [qr{^metadata/readers/Probe\.cpp:2: \[layers\] metadata includes "\.\./\.\./core/engine/ProcessingEngine\.h" \(core/engine/ProcessingEngine\.h}m]],
    ['a quoted include of a higher layer without its folder, found beside the file',
     {'src/core/Probe.h' => "#pragma once\n", 'src/platform/Probe.cpp' => "#include \"../core/Probe.h\"\n"},
     [qr{^platform/Probe\.cpp:1: \[layers\] platform includes}m]],
    ['files in folders no layer holds, and a file right in src/',
     {'src/tools/Probe.cpp' => "#include \"app/MainWindow.h\"\nint probe() { return ::open(\"x\", 0); }\n",
      'src/Probe.cpp' => "int probe();\n"},
     [qr{^tools/Probe\.cpp:1: \[layers\] no layer of cmake/layers\.txt holds src/tools/: name the folder in the code of the layer}m,
      qr{^tools/Probe\.cpp:2: \[system access\] raw system call open\(\)}m,
      qr{^Probe\.cpp:1: \[layers\] no layer of cmake/layers\.txt holds src/Probe\.cpp}m]],
    ['a layer the drawing does not show, and a link to a layer further up the table',
     {'cmake/layers.txt' => "probe library probe -> platform\nearly library early -> probe later\n"},
     [qr{^docs/ARCHITECTURE\.md:\d+: \[layers\] the drawing does not let probe reach platform, platform/plain, which cmake/layers\.txt does}m,
      qr{^cmake/layers\.txt:\d+: \[layers\] early links later, which no line above it names}m]],
    ['::open( in views, its header arriving through another',
     {'src/views/Probe.cpp' => "int probe()\n{\n    return ::open(\"/dev/null\", 0);\n}\n"},
     [qr{^views/Probe\.cpp:3: \[system access\] raw system call open\(\)}m]],
    ['a system header in views',
     {'src/views/Probe.cpp' => "#include <QString>\n#include <sys/stat.h>\n"},
     [qr{^views/Probe\.cpp:2: \[system access\] includes <sys/stat\.h> outside src/platform/}m]],
    ['::rename( in app, which no listed header accounts for',
     {'src/app/Probe.cpp' => "#include <cstdio>\nint probe() { return ::rename(\"a\", \"b\"); }\n"},
     [qr{^app/Probe\.cpp:2: \[system access\] raw system call rename\(\).* naming rename and why}m]],
    ['qualified standard file calls, each in a file of its own',
     {'src/core/ProbeFilesystem.cpp' => "void probe(const char *p)\n{\n    std::filesystem::remove(p);\n}\n",
      'src/core/ProbeRename.cpp' => "int probe() { return std::rename(\"a\", \"b\"); }\n",
      'src/core/ProbeRemove.cpp' => "int probe()\n{\n    return std::remove(\n        \"a\");\n}\n",
      'src/core/ProbeFopen.cpp' => "void *probe() { return std::fopen(\"a\", \"r\"); }\n",
      'src/views/ProbeOfstream.cpp' => "#include <fstream>\nvoid probe() { std::ofstream out(\"a\"); }\n",
      'src/views/ProbeIfstream.cpp' => "void probe() { std::ifstream in(\"a\"); }\n",
      'src/views/ProbeFstream.cpp' => "void probe()\n{\n    std::fstream both(\"a\");\n}\n"},
     [qr{^core/ProbeFilesystem\.cpp:3: \[system access\] raw system call std::filesystem .*naming <filesystem>}m,
      qr{^core/ProbeRename\.cpp:1: \[system access\] raw system call std::rename .*naming std::rename and why}m,
      qr{^core/ProbeRemove\.cpp:3: \[system access\] raw system call std::remove }m,
      qr{^core/ProbeFopen\.cpp:1: \[system access\] raw system call std::fopen }m,
      qr{^views/ProbeOfstream\.cpp:2: \[system access\] raw system call std::ofstream }m,
      qr{^views/ProbeIfstream\.cpp:1: \[system access\] raw system call std::ifstream }m,
      qr{^views/ProbeFstream\.cpp:3: \[system access\] raw system call std::fstream }m]],
    ['unqualified open( and stat( whose headers arrive through a header of platform',
     {'src/platform/ProbeDoors.h' => "#pragma once\n#include <fcntl.h>\n#include <sys/stat.h>\n",
      'src/views/ProbeOpen.cpp' => "#include \"platform/ProbeDoors.h\"\nint probe(const char *p)\n{\n"
                                   . "    return open(p,\n                O_RDONLY);\n}\n",
      'src/news/ProbeStat.cpp' => "#include \"platform/ProbeDoors.h\"\nbool probe(const char *p)\n{\n"
                                  . "    struct stat info;\n    return stat(p, &info) == 0;\n}\n"},
     [qr{^views/ProbeOpen\.cpp:4: \[system access\] raw system call open\(\) .*naming <fcntl\.h> \(or open\)}m,
      qr{^news/ProbeStat\.cpp:5: \[system access\] raw system call stat\(\) .*naming <sys/stat\.h> \(or stat\)}m]],
    ['a raw call behind digit separators on its line',
     {'src/views/Probe.cpp' => "int probe(const char *p) { const int size = 1'000; return ::open(p, size); }\n"
                               . "int mask() { return 0xFF'FF + ::unlink(\"a\"); }\n"},
     [qr{^views/Probe\.cpp:1: \[system access\] raw system call open\(\)}m,
      qr{^views/Probe\.cpp:2: \[system access\] raw system call unlink\(\)}m]],
    ['harmless code that shares names with the calls',
     {'src/views/ProbeHarmless.h' => "#pragma once\n#include <QFile>\nclass ProbeHarmless\n{\npublic:\n"
                                     . "    bool open(const char *path, int mode);\n};\n",
      'src/views/ProbeHarmless.cpp' => "#include \"views/ProbeHarmless.h\"\n#include <algorithm>\n#include <vector>\n"
          . "bool ProbeHarmless::open(const char *, int) { return true; }\n"
          . "void probe(std::vector<int> &v, QFile &file, ProbeHarmless &h)\n{\n"
          . "    v.erase(std::remove(v.begin(), v.end(), 1'000), v.end());\n"
          . "    file.open(QIODevice::ReadOnly);\n    h.open(\"a\", 0);\n    const char c = 'x';\n"
          . "    (void)c; // ::open(\"a\", 0) in a comment\n    const char *text = \"::unlink(\\\"a\\\")\";\n"
          . "    (void)text;\n}\nbool ProbeHarmless_again(ProbeHarmless &h) { return h.open(\"b\", 1); }\n"},
     []],
    ['unused and stale lines of the system access list',
     {$callList => "views/Missing.cpp <fcntl.h> a file that is gone\nnews/NewsPageView.cpp <fcntl.h>,unlink no longer needed\n"},
     [qr{^\Q$callList\E:$nextCall: \[system access\] names views/Missing\.cpp, which does not exist}m,
      qr{^\Q$callList\E:@{[$nextCall + 1]}: \[system access\] names <fcntl\.h> for news/NewsPageView\.cpp, which does not use it any more}m,
      qr{^\Q$callList\E:@{[$nextCall + 1]}: \[system access\] names unlink for news/NewsPageView\.cpp}m]],
    ['stale lines of the include cycle list',
     {$cycleList => "views/Missing,views/AlsoMissing units that are gone\nnews/NewsPageView,app/FileIntake no round\n"
                    . "app/MainWindow,views/preview/PreviewColumns a unit named twice\n"},
     [qr{^\Q$cycleList\E:$nextCycle: \[include cycle\] names views/AlsoMissing, views/Missing, which do not exist}m,
      qr{^\Q$cycleList\E:@{[$nextCycle + 1]}: \[include cycle\] names units that no longer include each other in a round}m,
      qr{^\Q$cycleList\E:@{[$nextCycle + 2]}: \[include cycle\] names app/MainWindow, which line \d+ names too}m]],
    ['a three-unit include cycle',
     {'src/bricks/probe/A.h' => "#pragma once\n#include \"bricks/probe/B.h\"\n",
      'src/bricks/probe/B.h' => "#pragma once\n#include \"bricks/probe/C.h\"\n",
      'src/bricks/probe/C.h' => "#pragma once\n#include \"bricks/probe/A.h\"\n"},
     [qr{^bricks/probe/A\.h:2: \[include cycle\] this include of bricks/probe/B\.h closes a round of units that include each other \(bricks/probe/A\.h:2 includes bricks/probe/B\.h; bricks/probe/B\.h:2 includes bricks/probe/C\.h; bricks/probe/C\.h:2 includes bricks/probe/A\.h\)}m]],
    ['a listed cycle that grew by a unit',
     {'src/shell/menus/Probe.h' => "#pragma once\n#include \"shell/menus/MenuPlacement.h\"\n",
      'src/shell/menus/Probe.cpp' => "#include \"shell/menus/MenuItemGroup.h\"\n",
      'src/shell/menus/MenuPlacement.h' => "#include \"shell/menus/Probe.h\"\n"},
     [qr{^shell/menus/MenuPlacement\.h:$placementLine: \[include cycle\] this include of shell/menus/Probe\.h closes a round .*it joins the round listed at \Q$cycleList\E:\d+ with shell/menus/Probe: .*add its new units to that line}m],
     [qr{^\Q$cycleList\E:}m]],
    ['one include of core in metadata that makes a round with a listed one of core',
     {'src/metadata/store/MetadataStorage.h' => "#include \"core/engine/ProcessingEngine.h\"\n"},
     [qr{^metadata/store/MetadataStorage\.h:$storageLine: \[layers\] metadata includes "core/engine/ProcessingEngine\.h"}m,
      qr{^metadata/store/MetadataStorage\.h:$storageLine: \[include cycle\] this include of core/engine/ProcessingEngine\.h closes a round}m],
     [qr{^\Q$cycleList\E:}m, qr{^(?!metadata/store/MetadataStorage\.h:$storageLine:).*\[include cycle\]}m]],
);

my $failures = 0;
for my $probe (@probes) {
    my ($name, $files, $wanted, $unwanted) = @$probe;
    my %saved;
    for my $rel (sort keys %$files) {
        my $path = "$scratch/$rel";
        if (-f $path) {
            open my $in, '<', $path or die "cannot read $path: $!\n";
            local $/;
            $saved{$rel} = <$in>;
        }
        make_path(dirname($path));
        open my $out, '>>', $path or die "cannot write $path: $!\n";
        print $out $files->{$rel};
        close $out;
    }
    my $output = qx{"$^X" "$here/check-sources.pl" "$scratch" 2>&1};
    my $status = $? >> 8;
    my @missed = grep { $output !~ $_ } @$wanted;
    my @extra = grep { $output =~ $_ } @{$unwanted || []};
    my $passedWrongly = @$wanted && $status == 0;
    my $failedWrongly = !@$wanted && $status != 0;
    if ($passedWrongly || $failedWrongly || @missed || @extra) {
        print "FAILED: $name: the check ",
              ($passedWrongly ? 'passed' : $failedWrongly ? 'failed' : 'printed other problems'),
              (map { "\n  missing: $_" } @missed), (map { "\n  must not print: $_" } @extra), "\n$output\n";
        ++$failures;
    } else {
        print "ok: $name\n";
    }
    for my $rel (keys %$files) {
        my $path = "$scratch/$rel";
        if (exists $saved{$rel}) {
            open my $out, '>', $path or die "cannot write $path: $!\n";
            print $out $saved{$rel};
        } else {
            unlink $path;
        }
    }
    remove_tree("$scratch/src/bricks/probe", "$scratch/src/tools");
}

# check-compiles-alone.pl, on a build of one batch: Probe.cpp includes <vector> before Probe.h, which uses
# it without including it, so Probe.cpp compiles alone but Probe.h does not; Good.h compiles alone.
if (defined $compiler) {
    my $tree = "$scratch/alone";
    my %files = (
        'src/probe/First.cpp' => "int first() { return 0; }\n",
        'src/probe/Probe.h' => "#pragma once\nstd::vector<int> probeValues();\n",
        'src/probe/Probe.cpp' => "#include <vector>\n#include \"probe/Probe.h\"\nstd::vector<int> probeValues() { return {}; }\n",
        'src/probe/Good.h' => "#pragma once\n#include <vector>\nstd::vector<int> goodValues();\n",
        'src/probe/Good.cpp' => "// the header first\n#include \"probe/Good.h\"\nstd::vector<int> goodValues() { return {}; }\n",
        'build/Unity/unity_0_cxx.cxx' => join('', map { "#include \"$tree/src/probe/$_\"\n" } qw(First.cpp Probe.cpp Good.cpp)),
    );
    for my $rel (keys %files) {
        make_path(dirname("$tree/$rel"));
        open my $out, '>', "$tree/$rel" or die "cannot write $tree/$rel: $!\n";
        print $out $files{$rel};
    }
    my $batch = "$tree/build/Unity/unity_0_cxx.cxx";
    open my $out, '>', "$tree/build/compile_commands.json" or die "cannot write compile_commands.json: $!\n";
    print $out encode_json([{directory => "$tree/build", file => $batch,
                             arguments => [$compiler, '-std=c++20', "-I$tree/src", '-o', 'unity.o', '-c', $batch]}]);
    close $out;
    my $output = qx{"$^X" "$here/check-compiles-alone.pl" "$tree/build" 2 2>&1};
    my $status = $? >> 8;
    if ($status != 0 && $output =~ m{^does not compile alone: \Q$tree\E/src/probe/Probe\.h$}m
            && $output !~ m{^does not compile alone: .*(?:Good|Probe\.cpp)}m) {
        print "ok: a header that compiles only after what its .cpp includes first\n";
    } else {
        print "FAILED: a header that compiles only after what its .cpp includes first: check-compiles-alone.pl ",
              ($status == 0 ? 'passed' : 'named other files'), "\n$output\n";
        ++$failures;
    }
}
exit($failures ? 1 : 0);
