#!/usr/bin/perl
#
# Long-running reader of embedded metadata for Varnelle.
#
# Reads one full file path per line on standard input and answers each with every tag of that file
# on standard output. A request line is the path's bytes as the file system has them (UTF-8 or not),
# with "%", every control byte and DEL written as "%" and two hex digits, ended by a line feed: a
# name with a line break in it still takes one line. The reply:
#
#   {extracted-key}:<group>:<tag>#      a key line: family-1 group, tag name, "#" (unconverted value)
#   {extracted-key}:<group>:<tag>       track and disc numbers (TrackNumber, Track, DiskNumber,
#                                      PartOfSet) go without "#": the reader splits "3/12" or "3 of 12"
#                                      into its two numbers only for keys that end in the tag name
#    <value line>                      value lines, each indented by one space
#   ...
#   {extracted-key}:-<-do-not_use_thisInMetaData-Finished-->      closing key line, no line feed
#
# Every line break inside a value starts a new indented line, so nothing read from a file can put
# a key line (or the closing line) at the start of a line. Values are always valid UTF-8.
# The script ends when its input ends.

use strict;
use warnings;

use Encode ();
use FindBin;
use IO::Handle;
use Image::ExifTool;
use lib $FindBin::RealBin;
use EmbeddedDates;

my $KEY_PREFIX = '{extracted-key}:';
my $FINISHED   = '-<-do-not_use_thisInMetaData-Finished-->';

binmode STDIN;
binmode STDOUT;

my $exifTool = Image::ExifTool->new;
# Unconverted values (dates stay "yyyy:mm:dd HH:MM:SS"), every copy of a tag, binary data only
# described, never copied out. The movie and track header dates of QuickTime files are UTC (as the
# format, ffmpeg and phones store them): ExifTool turns them into local time with its offset
# ("2023:07:04 11:15:00+02:00"), so that every reader sees the same instant.
$exifTool->Options(
    PrintConv  => 0,
    Duplicates => 1,
    Binary     => 0,
    Charset    => 'UTF8',
    %EmbeddedDates::exifToolOptions,
);

my %numberPairTags = map { $_ => 1 } qw(TrackNumber Track DiskNumber PartOfSet);

# QuickTime stores 0 for a date never set. Converting to local time, ExifTool turns that 0 into a
# real-looking date (1903 west of Greenwich); it is reported as the zero date it is.
my $quickTimeZero = $EmbeddedDates::quickTimeEpoch;
sub isQuickTimeZero {
    my ($tagKey, $text) = @_;
    return 0 unless $text =~ /\A190[34]:/;
    my $raw = $exifTool->GetValue($tagKey, 'Raw');
    return defined $raw && !ref $raw && $raw =~ /\A-?\d+\z/ && $raw == $quickTimeZero;
}

# Any line break: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
my $lineBreak = qr/[\x{0A}-\x{0D}\x{85}\x{2028}\x{2029}]/;

sub valueText {
    my ($value) = @_;
    return undef unless defined $value;
    if (ref $value eq 'SCALAR') {
        # Binary data is only ever described: ExifTool hands over short values (a PNG palette) as they
        # are, longer ones already as a description.
        my $length = $$value =~ /\ABinary data (\d+) bytes/ ? $1 : length $$value;
        return "(Binary data $length bytes)";
    }
    if (ref $value eq 'ARRAY') {
        my @parts = map { valueText($_) } @$value;
        return join(', ', grep { defined } @parts);
    }
    return undef if ref $value;    # structures are flattened by ExifTool; anything else is skipped
    return "$value";
}

sub blockFor {
    my ($key, $value) = @_;
    return '' if $value eq '';
    # Most values are one line of ASCII: they go out as they are.
    if ($value !~ /[^\x20-\x7e\t]/) {
        return $KEY_PREFIX . $key . "\n " . $value . "\n";
    }
    # Decode leniently: bytes that are not UTF-8 become U+FFFD instead of spoiling the reply.
    my $text = Encode::decode('UTF-8', $value, Encode::FB_DEFAULT);
    my $block = $KEY_PREFIX . $key . "\n";
    foreach my $line (split $lineBreak, $text, -1) {
        $block .= ' ' . $line . "\n";
    }
    return Encode::encode('UTF-8', $block);
}

sub replyFor {
    my ($path) = @_;
    my $reply = '';
    # The path comes first, so ExifTool never reads it as a tag name, whatever it starts with.
    my $info = $exifTool->ImageInfo($path);
    my %seen;
    foreach my $tagKey ($exifTool->GetFoundTags('File')) {
        my $group = $exifTool->GetGroup($tagKey, 1);
        my $name  = Image::ExifTool::GetTagName($tagKey);
        next unless defined $group and defined $name;
        next if $group =~ $lineBreak or $name =~ $lineBreak;
        my $key = $numberPairTags{$name} ? "$group:$name" : "$group:$name#";
        next if $seen{$key}++;
        my $text = valueText($info->{$tagKey});
        next unless defined $text;
        $text = '0000:00:00 00:00:00' if isQuickTimeZero($tagKey, $text);
        $reply .= blockFor($key, $text);
    }
    return $reply;
}

while (defined(my $path = <STDIN>)) {
    $path =~ s/\n\z//;
    $path =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    my $reply = '';
    if ($path ne '') {
        $reply = eval { replyFor($path) };
        $reply = '' unless defined $reply;
    }
    print STDOUT $reply, $KEY_PREFIX, $FINISHED;
    STDOUT->flush;
}
exit 0;
