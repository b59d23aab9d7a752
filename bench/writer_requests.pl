#!/usr/bin/perl
# Per-request cost of the long-lived writer alone: starts resources/scripts/writer.pl (or the one in the
# folder given), sends it one "set original" request per file over its protocol, answers "commit" to each
# handshake, and prints the milliseconds per request (wall clock, and the writer's own CPU time), beside
# one `exiftool -overwrite_original -DateTimeOriginal=...` run on copies of the same files.
#
#   perl bench/writer_requests.pl [scripts-folder] [files=200] [rounds=3]
use strict;
use warnings;
use File::Temp qw(tempdir);
use File::Copy qw(copy);
use IPC::Open2 qw(open2);
use Time::HiRes qw(time);
use FindBin;

my $scripts = shift // "$FindBin::RealBin/../resources/scripts";
my $count = shift // 200;
my $rounds = shift // 3;
my $dir = tempdir('writer-requests-XXXXXX', DIR => '.', CLEANUP => 1);
my $master = "$dir/master.jpg";
system('convert', '-size', '640x480', 'plasma:fractal', '-quality', '85', $master) == 0 or die "convert\n";
system('exiftool', '-q', '-overwrite_original', '-Make=Example', '-DateTimeOriginal=2001:02:03 04:05:06',
       '-XMP-dc:Title=Bench', $master) == 0 or die "exiftool\n";
printf "%d files of %d bytes\n", $count, -s $master;

sub fresh {
    my ($stem) = @_;
    my @paths;
    for my $i (1 .. $count) {
        my $path = "$dir/$stem-$i.jpg";
        copy($master, $path) or die "copy: $!\n";
        push @paths, $path;
    }
    return @paths;
}

sub childCpu { my @t = times; return $t[2] + $t[3]; }

# A running process's CPU time so far (user and system), in seconds.
sub processCpu {
    my ($pid) = @_;
    open(my $stat, '<', "/proc/$pid/stat") or return 0;
    my @fields = split ' ', (<$stat> =~ s/^.*\) //r);
    return ($fields[11] + $fields[12]) / 100;
}

sub median { my @s = sort { $a <=> $b } @_; return $s[int(@s / 2)]; }

my (@ours, @oursCpu, @theirs);
for my $round (1 .. $rounds) {
    my @paths = fresh('ours');
    my $pid = open2(my $out, my $in, 'perl', "$scripts/writer.pl");
    binmode $out; binmode $in;
    $in->autoflush(1);
    # The writer loads ExifTool first; the first answer marks it ready.
    my ($start, $cpuStart);
    for my $i (0 .. $#paths) {
        my @items = ('set', $paths[$i], '<none>', 'original', '2015:06:15 12:00:00');
        print $in scalar(@items) . "\n" . join('', map { "$_\0" } @items);
        while (my $line = <$out>) {
            if ($line =~ /^ready /) { print $in "commit\n"; next; }
            if ($line =~ /^done (\d+) (\d+)/) {
                my $message = ''; read($out, $message, $2) if $2;
                die "request failed: $1 $message\n" if $1;
                last;
            }
        }
        # The first request pays for the start-up; it is not counted.
        ($start, $cpuStart) = (time, processCpu($pid)) if $i == 0;
    }
    my $elapsed = time - $start;
    push @oursCpu, 1000 * (processCpu($pid) - $cpuStart) / ($count - 1);
    close $in; waitpid($pid, 0);
    push @ours, 1000 * $elapsed / ($count - 1);

    my @copies = fresh('exiftool');
    my $t0 = time;
    system('exiftool', '-q', '-overwrite_original', '-DateTimeOriginal=2015:06:15 12:00:00', @copies) == 0
        or die "exiftool\n";
    push @theirs, 1000 * (time - $t0) / $count;
    printf "round %d: writer %.2f ms/request (its CPU %.2f ms), one exiftool %.2f ms/file\n",
        $round, $ours[-1], $oursCpu[-1], $theirs[-1];
}
printf "median: writer %.2f ms/request (its CPU %.2f ms), one exiftool %.2f ms/file, ratio %.2f\n",
    median(@ours), median(@oursCpu), median(@theirs), median(@ours) / median(@theirs);
