#!/usr/bin/perl
# Long-lived writer: loads Image::ExifTool and its writing code once, then serves the writer scripts (set,
# set_tag, delete, delete_all, delete_gps, delete_iptc_location) one request at a time, each request one
# run of a script on one file in this process: the same arguments, exit status, temporary file and
# handshake as the script run from the command line (see WriterSupport.pm), with the handshake always on.
# A request that fails ends alone; a signal ends the process (and removes the temporary file of the
# request at work), and whoever started it starts a fresh one.
#
# Requests come on standard input, one after the other; the next is sent only once the previous one is
# answered:
#   <count>\n<item>\0<item>\0...      count items: the script's name, then its arguments
# While it works the request speaks on standard output ("temporary <name>", "ready <name>") and reads its
# answer from standard input. When it is done this process answers:
#   done <exit status> <length>\n<the request's error message, length bytes>
# The script ends when its input ends.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use WriterSupport;
use EmbeddedDates;

my %scripts;
for my $name (qw(set set_tag delete delete_all delete_gps delete_iptc_location)) {
    my $file = "$FindBin::RealBin/$name.pl";
    open(my $source, '<', $file) or die "writer: cannot read $file: $!\n";
    my $code = do { local $/; <$source> };
    close $source;
    # Compiled once; each request runs it with its own @ARGV and fresh variables.
    my $run = eval "package main; sub {\n#line 1 \"$file\"\n$code\n}";
    die "writer: $file: $@" unless $run;
    $scripts{$name} = $run;
}
$WriterSupport::finishByDying = 1;

# What every request would otherwise load again: ExifTool's writing code and the tables of the tags
# the scripts change, and the readers and writers of the file formats they handle.
sub warmUp {
    my $exifTool = WriterSupport::newExifTool();
    for my $tag (EmbeddedDates::allTags(), qw(GPS:GPSLatitude XMP-exif:GPSLatitude GPSCoordinates IPTC:City
                                              XMP-photoshop:City XMP-dc:Title XMP-iptcExt:LocationShown)) {
        $exifTool->SetNewValue($tag, undef);
    }
    for my $module (qw(Exif XMP QuickTime IPTC Photoshop PNG JPEG GPS ICC_Profile MakerNotes)) {
        eval "require Image::ExifTool::$module; 1";
    }
    for my $file (qw(WriteExif.pl WriteXMP.pl WriteQuickTime.pl WriteIPTC.pl WritePhotoshop.pl WritePNG.pl
                     WriteCanonRaw.pl XMPStruct.pl)) {
        eval { require "Image/ExifTool/$file"; 1 };
    }
    for my $module (qw(Image::ExifTool::Shortcuts Encode Time::Local Storable)) {
        eval "require $module; 1";
    }
    Image::ExifTool::GetFileType('x.jpg');
}
warmUp();

# One request, or nothing when the input ended. Read unbuffered: the handshake's answer is read with a
# buffered read, and neither may take bytes meant for the other (nothing is sent before it is asked for).
sub readRequest {
    my $buffer = '';
    until ($buffer =~ /\n/) {
        my $got = sysread(STDIN, $buffer, 1, length $buffer);
        return () unless $got;
    }
    my ($count) = $buffer =~ /\A(\d{1,4})\n\z/ or return ('');
    my @items;
    $buffer = '';
    while (@items < $count) {
        my $end = index($buffer, "\0");
        if ($end < 0) {
            my $got = sysread(STDIN, $buffer, 65536, length $buffer);
            return () unless $got;
            next;
        }
        push @items, substr($buffer, 0, $end);
        substr($buffer, 0, $end + 1) = '';
    }
    return ('') if length $buffer;
    return @items;
}

sub answer {
    my ($status, $message) = @_;
    $message .= "\n" if length $message && $message !~ /\n\z/;
    my $reply = "done $status " . length($message) . "\n" . $message;
    while (length $reply) {
        my $written = syswrite(STDOUT, $reply);
        exit 0 unless defined $written;
        substr($reply, 0, $written) = '';
    }
}

sub serve {
    my ($name, @arguments) = @_;
    my $run = defined $name ? $scripts{$name} : undef;
    return answer(WriterSupport::EXIT_USAGE, 'writer: unknown request') unless $run;
    local $ENV{VARNELLE_RENAME_HANDSHAKE} = '1';
    local @ARGV = @arguments;
    WriterSupport::beginRequest();
    my $ok = eval { $run->(); 1 };
    my $ending = $@;
    WriterSupport::removeTemporary();
    WriterSupport::beginRequest();
    return answer($ending->{status}, $ending->{message}) if ref $ending eq 'HASH';
    # Every script finishes through WriterSupport; anything else is a fault of the script.
    answer(WriterSupport::EXIT_USAGE, $ok ? "writer: $name did not finish" : "writer: $name: $ending");
}

while (1) {
    my @request = readRequest();
    last unless @request;
    serve(@request);
}
exit 0;
