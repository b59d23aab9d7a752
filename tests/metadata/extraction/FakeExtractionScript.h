#pragma once

#include <QFile>
#include <QString>

// A stand-in extraction script for the cases the real one cannot be made to show on demand: it never
// answers paths ending in "hang", exits on paths ending in "die", and for paths ending in "gate" marks
// "<path>.started" and waits for "<path>.go". Every other path gets two values: its own path under
// "Test:Path#" and a fixed DateTimeOriginal.
namespace varnelle::test {

inline constexpr char fakeScriptDate[] = "2020:01:02 03:04:05";

inline QString writeFakeExtractionScript(const QString &folder)
{
    const QString path = folder + QStringLiteral("/fake-extract.pl");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(R"PERL(#!/usr/bin/perl
use strict;
use warnings;
use Time::HiRes qw(sleep);
binmode STDIN;
binmode STDOUT;
$| = 1;
my $end = '{extracted-key}:-<-do-not_use_thisInMetaData-Finished-->';
while (defined(my $path = <STDIN>)) {
    chomp $path;
    $path =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    exit 3 if $path =~ /die\z/;
    sleep 3600 if $path =~ /hang\z/;
    if ($path =~ m{/gate[^/]*\z}) {
        open(my $mark, '>', "$path.started") or die;
        close $mark;
        sleep 0.01 until -e "$path.go";
    }
    print "{extracted-key}:Test:Path#\n $path\n{extracted-key}:ExifIFD:DateTimeOriginal#\n 2020:01:02 03:04:05\n$end";
}
)PERL");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace varnelle::test
