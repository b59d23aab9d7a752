#!/usr/bin/perl
# Removes the IPTC location fields (city, sub-location, state, country and their codes, and the shown and
# created locations) from the IPTC block and from XMP.
#   delete_iptc_location.pl <path> '<none>'
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use WriterSupport;

my ($path, @rest) = WriterSupport::arguments('delete_iptc_location');
WriterSupport::fail(WriterSupport::EXIT_USAGE, 'delete_iptc_location: no further arguments expected') if @rest;

my @tags = qw(
    IPTC:City IPTC:Sub-location IPTC:Province-State IPTC:Country-PrimaryLocationCode
    IPTC:Country-PrimaryLocationName IPTC:ContentLocationCode IPTC:ContentLocationName
    XMP-photoshop:City XMP-photoshop:State XMP-photoshop:Country
    XMP-iptcCore:Location XMP-iptcCore:CountryCode
    XMP-iptcExt:LocationCreated XMP-iptcExt:LocationShown
);
my $exifTool = WriterSupport::exifToolWith('delete_iptc_location', sub {
    my ($exifTool) = @_;
    WriterSupport::queue($exifTool, $_, undef) for @tags;
});
WriterSupport::rewrite($exifTool, $path, 1);
