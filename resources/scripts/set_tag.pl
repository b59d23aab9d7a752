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
# The tag editor hands a coordinate over without its sign, the hemisphere in its reference row. EXIF keeps
# the two apart, but XMP, where movies keep their coordinates, has no reference tags: the reference's
# direction goes with the value as well, which EXIF ignores and XMP stores as the sign.
my %axisOf = (GPSLatitude => 'NS', GPSLongitude => 'EW');
my %heldBy;  # tag of a row -> further tag names whose write holds its value
my %directionOf = (n => 'N', north => 'N', s => 'S', south => 'S', e => 'E', east => 'E', w => 'W', west => 'W');
for my $change (@changes) {
    my ($group, $name) = $change->[0] =~ /\A(?:(.*):)?(.*)\z/;
    my $axis = $axisOf{$name};
    next unless $axis && defined $change->[1] && $change->[1] =~ /\A\s*\d+(?:\.\d+)?\s*\z/;
    my $referenceTag = (defined $group ? "$group:" : '') . $name . 'Ref';
    my ($reference) = grep { $_->[0] eq $referenceTag && defined $_->[1] } @changes;
    next unless $reference;
    (my $word = lc $reference->[1]) =~ s/\A\s+|\s+\z//g;
    my $direction = $directionOf{$word};
    $change->[1] =~ s/\s+\z//;
    next unless $direction && index($axis, $direction) >= 0;
    $change->[1] .= " $direction";
    push @{$heldBy{$referenceTag}}, $name;
}
# The tag editor shows a time zone offset as "+01:00"; the tag holds whole hours. An offset with minutes
# stays as it is and is refused.
for my $change (@changes) {
    my (undef, $name) = $change->[0] =~ /\A(?:(.*):)?(.*)\z/;
    next unless $name eq 'TimeZoneOffset' && defined $change->[1];
    $change->[1] = sprintf('%d', "$1$2") if $change->[1] =~ /\A\s*([+-]?)(\d{1,2})(?::00)?\s*\z/;
}
my $exifTool = WriterSupport::exifToolWith(join("\0", 'set_tag', @ARGV[2 .. $#ARGV]), sub {
    my ($exifTool) = @_;
    for my $change (@changes) {
        # Keywords are typed as one comma-separated list; where they are a list (IPTC, XMP) each becomes an
        # item of its own. Other lists (creators, contacts) keep their commas: "Doe, John" is one name.
        my (undef, $name) = $change->[0] =~ /\A(?:(.*):)?(.*)\z/;
        my $isKeywords = $name eq 'Keywords';
        $exifTool->Options(ListSplit => '\s*,\s*') if $isKeywords;
        WriterSupport::queue($exifTool, @$change);
        $exifTool->Options(ListSplit => undef) if $isKeywords;
    }
});
# Every value must find its place in this file: one that has none (GPSCoordinates, a movie's tag, in a
# JPEG) fails the whole change, naming it, rather than being dropped while the others are written.
my @mustHold;
for my $change (grep { defined $_->[1] } @changes) {
    my ($tag) = @$change;
    my (undef, $name) = $tag =~ /\A(?:(.*):)?(.*)\z/;
    push @mustHold, [$tag, [$name, @{$heldBy{$tag} // []}]];
}
# Removing tags that are not there leaves the file as it is and succeeds; a value that has nowhere to go
# fails.
WriterSupport::rewrite($exifTool, $path, !$storesValue, @mustHold ? \@mustHold : undef);
