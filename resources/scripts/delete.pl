#!/usr/bin/perl
# Removes the named tags from one file.
#   delete.pl <path> '<none>' <tag> [<tag> ...]
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use WriterSupport;

my ($path, @tags) = WriterSupport::arguments('delete');
WriterSupport::fail(WriterSupport::EXIT_USAGE, 'delete: expected at least one tag name') unless @tags;
for my $tag (@tags) {
    WriterSupport::fail(WriterSupport::EXIT_USAGE, "delete: not a plain tag name: $tag")
        unless WriterSupport::isPlainTagName($tag);
}
my $exifTool = WriterSupport::exifToolWith(join("\0", 'delete', @tags), sub {
    my ($exifTool) = @_;
    WriterSupport::queue($exifTool, $_, undef) for @tags;
});
WriterSupport::rewrite($exifTool, $path, 1);
