#!/usr/bin/perl
# The source check catches each way round it: every probe, added alone to a scratch copy of the tree's
# sources, must make check-sources.pl fail with a problem that names the probe's file, line and rule.
# Usage: check-sources-probes.pl <source tree>
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Copy qw(copy);
use File::Find;
use File::Path qw(make_path remove_tree);
use File::Temp qw(tempdir);

my $top = shift @ARGV or die "usage: $0 <source tree>\n";
my $check = dirname(__FILE__) . '/check-sources.pl';
my $scratch = tempdir('check-sources-XXXXXX', TMPDIR => 1, CLEANUP => 1);

sub copyInto {
    my ($from, $to) = @_;
    make_path(dirname($to));
    copy($from, $to) or die "cannot copy $from: $!\n";
}
copyInto("$top/docs/ARCHITECTURE.md", "$scratch/docs/ARCHITECTURE.md");
find({no_chdir => 1, wanted => sub {
    return unless /\.(?:h|cpp)$/ && -f $_;
    (my $rel = $_) =~ s{^\Q$top\E/+}{};
    copyInto($_, "$scratch/$rel");
}}, "$top/src");

# Each probe: the files it adds below src/, and the problem the check must print (a pattern).
my @probes = (
    ['an angle-bracket include of core in metadata',
     {'metadata/Probe.cpp' => "#include <core/engine/ProcessingEngine.h>\n"},
     qr{^metadata/Probe\.cpp:1: \[layers\] metadata includes <core/engine/ProcessingEngine\.h>}m],
    ['a relative include of core in metadata',
     {'metadata/readers/Probe.cpp' => "// climbs\n#include \"../../core/engine/ProcessingEngine.h\"\n"},
     qr{^metadata/readers/Probe\.cpp:2: \[layers\] metadata includes "\.\./\.\./core/engine/ProcessingEngine\.h" \(core/engine/ProcessingEngine\.h}m],
    ['a quoted include of a higher layer without its folder, found beside the file',
     {'core/Probe.h' => "#pragma once\n", 'platform/Probe.cpp' => "#include \"../core/Probe.h\"\n"},
     qr{^platform/Probe\.cpp:1: \[layers\] platform includes}m],
    ['::open( in views, its header arriving through another',
     {'views/Probe.cpp' => "int probe()\n{\n    return ::open(\"/dev/null\", 0);\n}\n"},
     qr{^views/Probe\.cpp:3: \[system access\] raw system call open\(\)}m],
    ['a system header in views',
     {'views/Probe.cpp' => "#include <QString>\n#include <sys/stat.h>\n"},
     qr{^views/Probe\.cpp:2: \[system access\] includes <sys/stat\.h> outside src/platform/}m],
    ['std::filesystem in core',
     {'core/Probe.cpp' => "void probe(const char *p)\n{\n    std::filesystem::remove(p);\n}\n"},
     qr{^core/Probe\.cpp:3: \[system access\] raw system call std::filesystem}m],
    ['rename( in app, which no listed header accounts for',
     {'app/Probe.cpp' => "#include <cstdio>\nint probe() { return std::rename(\"a\", \"b\") + ::rename(\"a\", \"b\"); }\n"},
     qr{^app/Probe\.cpp:2: \[system access\] raw system call rename\(\).* naming rename and why}m],
    ['a three-unit include cycle',
     {'bricks/probe/A.h' => "#pragma once\n#include \"bricks/probe/B.h\"\n",
      'bricks/probe/B.h' => "#pragma once\n#include \"bricks/probe/C.h\"\n",
      'bricks/probe/C.h' => "#pragma once\n#include \"bricks/probe/A.h\"\n"},
     qr{^bricks/probe/A\.h:2: \[include cycle\] 3 units include each other: bricks/probe/A,bricks/probe/B,bricks/probe/C}m],
    ['a listed cycle that grew by a unit',
     {'shell/menus/Probe.h' => "#pragma once\n#include \"shell/menus/MenuPlacement.h\"\n",
      'shell/menus/Probe.cpp' => "#include \"shell/menus/MenuItemGroup.h\"\n",
      'shell/menus/MenuPlacement.h' => undef},
     qr{\[include cycle\] 3 units include each other: shell/menus/MenuItemGroup,shell/menus/MenuPlacement,shell/menus/Probe .*the list names shell/menus/MenuItemGroup,shell/menus/MenuPlacement}m],
);

my $failures = 0;
for my $probe (@probes) {
    my ($name, $files, $expected) = @$probe;
    my %saved;
    for my $rel (sort keys %$files) {
        my $path = "$scratch/src/$rel";
        if (-f $path) {
            open my $in, '<', $path or die "cannot read $path: $!\n";
            local $/;
            $saved{$rel} = <$in>;
        }
        make_path(dirname($path));
        open my $out, '>>', $path or die "cannot write $path: $!\n";
        # undef: an existing file gains an include of the probe's header.
        print $out defined $files->{$rel} ? $files->{$rel} : "#include \"shell/menus/Probe.h\"\n";
        close $out;
    }
    my $output = qx{"$^X" "$check" "$scratch" 2>&1};
    my $status = $? >> 8;
    if ($status == 0 || $output !~ $expected) {
        print "FAILED: $name: the check ", ($status == 0 ? 'passed' : 'did not print the expected problem'),
              "\n$output\n";
        ++$failures;
    } else {
        print "ok: $name\n";
    }
    for my $rel (keys %$files) {
        my $path = "$scratch/src/$rel";
        if (exists $saved{$rel}) {
            open my $out, '>', $path or die "cannot write $path: $!\n";
            print $out $saved{$rel};
        } else {
            unlink $path;
        }
    }
    remove_tree("$scratch/src/bricks/probe");
}
exit($failures ? 1 : 0);
