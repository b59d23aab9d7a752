#!/usr/bin/perl
# Sets or removes tags of one file.
#   set_tag.pl <path> '<none>' <tag> <value> [<tag> <value> ...]
# Each value is the Base64 form of its UTF-8 text; an empty argument removes the tag.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use MIME::Base64 qw(decode_base64);
use WriterSupport;

my ($path, @pairs) = WriterSupport::arguments('set_tag');
WriterSupport::fail(WriterSupport::EXIT_USAGE, 'set_tag: expected tag and value pairs')
    unless @pairs && @pairs % 2 == 0;

my @changes;  # tag, value (undef removes it)
my $storesValue = 0;
while (my ($tag, $encoded) = splice(@pairs, 0, 2)) {
    WriterSupport::fail(WriterSupport::EXIT_USAGE, "set_tag: not a plain tag name: $tag")
        unless WriterSupport::isPlainTagName($tag);
    if ($encoded eq '') {
        push @changes, [$tag, undef];
        next;
    }
    WriterSupport::fail(WriterSupport::EXIT_USAGE, "set_tag: the value of $tag is not Base64")
        unless $encoded =~ m{\A(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?\z};
    my $value = decode_base64($encoded);
    WriterSupport::fail(WriterSupport::EXIT_USAGE, "set_tag: the value of $tag is not UTF-8 text")
        unless utf8::decode(my $check = $value);
    push @changes, [$tag, $value];
    $storesValue = 1;
}
my $exifTool = WriterSupport::exifToolWith(join("\0", 'set_tag', @ARGV[2 .. $#ARGV]), sub {
    my ($exifTool) = @_;
    WriterSupport::queue($exifTool, @$_) for @changes;
});
# Removing tags that are not there leaves the file as it is and succeeds; a value that has nowhere to go
# fails.
WriterSupport::rewrite($exifTool, $path, !$storesValue);
