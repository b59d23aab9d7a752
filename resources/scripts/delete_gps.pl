#!/usr/bin/perl
# Removes the location where a picture or movie was taken: the EXIF GPS directory, the GPS tags of XMP and
# the QuickTime location tags.
#   delete_gps.pl <path> '<none>'
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use WriterSupport;

my ($path, @rest) = WriterSupport::arguments('delete_gps');
WriterSupport::fail(WriterSupport::EXIT_USAGE, 'delete_gps: no further arguments expected') if @rest;

my $exifTool = WriterSupport::exifToolWith('delete_gps', sub {
    my ($exifTool) = @_;
    WriterSupport::queue($exifTool, $_, undef) for qw(GPS:* XMP-exif:GPS* GPSCoordinates LocationInformation);
});
WriterSupport::rewrite($exifTool, $path, 1);
