#!/usr/bin/perl
# Sets embedded dates of one file.
#   set.pl <path> '<none>' <mode> <value>
# mode: a mode word of EmbeddedDates.pm (both, original, digitized, contentCreation, ...)
# value: "YYYY:MM:DD hh:mm:ss", optionally with a UTC offset ("+05:30", "-08:00", "Z"). With an offset, the
#        EXIF offset tags that go with the dates written are set as well.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use WriterSupport;
use EmbeddedDates;

my ($path, @rest) = WriterSupport::arguments('set');
WriterSupport::fail(WriterSupport::EXIT_USAGE, 'set: expected a mode and a value') unless @rest == 2;
my ($mode, $value) = @rest;

my ($dateTime, $offset) = $value =~ /\A(\d{4}:\d{2}:\d{2} \d{2}:\d{2}:\d{2})([+-]\d{2}:\d{2}|Z)?\z/
    or WriterSupport::fail(WriterSupport::EXIT_USAGE, "set: not a date value: $value");
if (defined $offset && $offset eq 'Z') {
    $offset = '+00:00';
    $value = "$dateTime$offset";
}

# What each mode changes is EmbeddedDates' table.
my $tags = $EmbeddedDates::modes{$mode}
    or WriterSupport::fail(WriterSupport::EXIT_USAGE, "set: unknown mode: $mode");
my $apply = sub {
    my ($queue, $isMovie) = @_;
    for my $entry (@{$tags->{$isMovie ? 'movie' : 'photo'}}) {
        my ($tag, $rule) = @$entry;
        if ($rule eq 'offset') {
            $queue->($tag, $offset) if defined $offset;
        } elsif ($rule eq 'wherePresent') {
            $queue->($tag, $value, EditOnly => 1);
        } else {
            $queue->($tag, $value);
        }
    }
};
my $isMovie = EmbeddedDates::dependsOnKind($mode) ? WriterSupport::isMovie($path) : 0;
my $exifTool = WriterSupport::exifToolWith(join("\0", 'set', $mode, $value, $isMovie), sub {
    my ($exifTool) = @_;
    $apply->(sub { WriterSupport::queue($exifTool, @_) }, $isMovie);
});
WriterSupport::rewrite($exifTool, $path, 0);
