#!/usr/bin/perl
# Sets embedded dates of one file.
#   set.pl <path> '<none>' <mode> <value>
# mode: both | original | digitized | contentCreation | mediaCreate | QTCreateDate | QTCreationDate |
#       QuickTimeBruteForce
# value: "YYYY:MM:DD hh:mm:ss", optionally with a UTC offset ("+05:30", "-08:00", "Z"). With an offset, the
#        EXIF offset tags that go with the dates written are set as well.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use WriterSupport;

my ($path, @rest) = WriterSupport::arguments('set');
WriterSupport::fail(WriterSupport::EXIT_USAGE, 'set: expected a mode and a value') unless @rest == 2;
my ($mode, $value) = @rest;

my ($dateTime, $offset) = $value =~ /\A(\d{4}:\d{2}:\d{2} \d{2}:\d{2}:\d{2})([+-]\d{2}:\d{2}|Z)?\z/
    or WriterSupport::fail(WriterSupport::EXIT_USAGE, "set: not a date value: $value");
if (defined $offset && $offset eq 'Z') {
    $offset = '+00:00';
    $value = "$dateTime$offset";
}

# Dates in EXIF have no zone; the zone goes into the offset tag beside them. Dates in XMP and QuickTime
# user data carry it in the value.
my $original = sub {
    my ($queue, $isMovie) = @_;
    $queue->('DateTimeOriginal', $value);
    return if $isMovie;
    # The IPTC-era copy of the shooting date follows it where a photo has one.
    $queue->('XMP-photoshop:DateCreated', $value, EditOnly => 1);
    $queue->('EXIF:OffsetTimeOriginal', $offset) if defined $offset;
};
my $digitized = sub {
    my ($queue, $isMovie) = @_;
    if ($isMovie) {
        $queue->('XMP-exif:DateTimeDigitized', $value);
        return;
    }
    $queue->('EXIF:CreateDate', $value);
    $queue->('XMP-exif:DateTimeDigitized', $value, EditOnly => 1);
    $queue->('XMP-xmp:CreateDate', $value, EditOnly => 1);
    $queue->('EXIF:OffsetTimeDigitized', $offset) if defined $offset;
};

# Each mode: whether what it writes depends on the kind of file, and what it queues.
my %modes = (
    both => [1, sub { $original->(@_); $digitized->(@_) }],
    original  => [1, $original],
    digitized => [1, $digitized],
    contentCreation => [0, sub { $_[0]->('ContentCreateDate', $value) }],
    mediaCreate     => [0, sub { $_[0]->('MediaCreateDate', $value) }],
    QTCreateDate    => [0, sub { $_[0]->('QuickTime:CreateDate', $value) }],
    QTCreationDate  => [0, sub { $_[0]->('Keys:CreationDate', $value) }],
    QuickTimeBruteForce => [0, sub {
        my ($queue) = @_;
        # Every creation date a QuickTime file holds: movie, track and media headers, and the user-data
        # creation dates where they exist.
        $queue->('QuickTime:CreateDate', $value);
        $queue->('TrackCreateDate', $value);
        $queue->('MediaCreateDate', $value);
        $queue->('Keys:CreationDate', $value);
        $queue->('ContentCreateDate', $value, EditOnly => 1);
    }],
);
my ($byKind, $apply) = @{$modes{$mode}
    or WriterSupport::fail(WriterSupport::EXIT_USAGE, "set: unknown mode: $mode")};
my $isMovie = $byKind ? WriterSupport::isMovie($path) : 0;
my $exifTool = WriterSupport::exifToolWith(join("\0", 'set', $mode, $value, $isMovie), sub {
    my ($exifTool) = @_;
    $apply->(sub { WriterSupport::queue($exifTool, @_) }, $isMovie);
});
WriterSupport::rewrite($exifTool, $path, 0);
