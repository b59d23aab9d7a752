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

my $exifTool = WriterSupport::newExifTool();
my $queue = sub { WriterSupport::queue($exifTool, @_) };

# Dates in EXIF have no zone; the zone goes into the offset tag beside them. Dates in XMP and QuickTime
# user data carry it in the value.
my $original = sub {
    my ($isMovie) = @_;
    $queue->('DateTimeOriginal', $value);
    return if $isMovie;
    # The IPTC-era copy of the shooting date follows it where a photo has one.
    $queue->('XMP-photoshop:DateCreated', $value, EditOnly => 1);
    $queue->('EXIF:OffsetTimeOriginal', $offset) if defined $offset;
};
my $digitized = sub {
    my ($isMovie) = @_;
    if ($isMovie) {
        $queue->('XMP-exif:DateTimeDigitized', $value);
        return;
    }
    $queue->('EXIF:CreateDate', $value);
    $queue->('XMP-exif:DateTimeDigitized', $value, EditOnly => 1);
    $queue->('XMP-xmp:CreateDate', $value, EditOnly => 1);
    $queue->('EXIF:OffsetTimeDigitized', $offset) if defined $offset;
};

my %modes = (
    both => sub {
        my $isMovie = WriterSupport::isMovie($path);
        $original->($isMovie);
        $digitized->($isMovie);
    },
    original  => sub { $original->(WriterSupport::isMovie($path)) },
    digitized => sub { $digitized->(WriterSupport::isMovie($path)) },
    contentCreation => sub { $queue->('ContentCreateDate', $value) },
    mediaCreate     => sub { $queue->('MediaCreateDate', $value) },
    QTCreateDate    => sub { $queue->('QuickTime:CreateDate', $value) },
    QTCreationDate  => sub { $queue->('Keys:CreationDate', $value) },
    QuickTimeBruteForce => sub {
        # Every creation date a QuickTime file holds: movie, track and media headers, and the user-data
        # creation dates where they exist.
        $queue->('QuickTime:CreateDate', $value);
        $queue->('TrackCreateDate', $value);
        $queue->('MediaCreateDate', $value);
        $queue->('Keys:CreationDate', $value);
        $queue->('ContentCreateDate', $value, EditOnly => 1);
    },
);
my $apply = $modes{$mode}
    or WriterSupport::fail(WriterSupport::EXIT_USAGE, "set: unknown mode: $mode");
$apply->();
WriterSupport::rewrite($exifTool, $path, 0);
