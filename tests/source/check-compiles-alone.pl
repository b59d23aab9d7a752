#!/usr/bin/perl
# Compiles every source file of the build's unity batches alone (-fsyntax-only), with the flags and the
# precompiled header of its batch, and every header of src/ and tests/ alone; fails naming each file that
# does not compile. A batch compiles its files as one text, so a file that uses a
# header it does not include still builds when a file before it in the batch includes that header; alone
# (the dev preset, or the next batch layout) it does not. What the shared precompiled header supplies (the
# Qt and standard headers of VARNELLE_QT_PCH, and GoogleTest for the tests) stays visible to every file, as
# it does in every build, and a header reached through another included header counts as included.
# Usage: check-compiles-alone.pl <build dir> [<jobs> [<path part>...]]; with path parts, only the files whose
# path holds one of them ("src/app/").
use strict;
use warnings;
use JSON::PP;
use Text::ParseWords qw(shellwords);
use Cwd qw(abs_path);
use File::Basename qw(dirname);
use File::Find;

my $build = abs_path(shift @ARGV // die "usage: $0 <build dir> [<jobs> [<path part>...]]\n");
my $jobs = shift @ARGV || 2;
my @only = @ARGV;

open my $in, '<', "$build/compile_commands.json" or die "cannot read $build/compile_commands.json: $!\n";
my $entries = decode_json(do { local $/; <$in> });
close $in;

# With clang, each batch's precompiled header is made again for clang, with the templates it uses already
# instantiated: a file then costs about half of what gcc takes, most of which goes to loading the whole
# precompiled header. Without clang the check runs with gcc and the build's own precompiled headers.
my ($clang) = grep { -x } map { "$_/clang++" } split /:/, $ENV{PATH};
mkdir "$build/compiles-alone";

# One job per file of every batch: the batch's command with the batch replaced by the file.
my (@work, %flagsOfFolder, %pchJobs);
for my $entry (@$entries) {
    next unless $entry->{file} =~ m{/Unity/unity_\d+_cxx\.cxx$};
    my @args = defined $entry->{arguments} ? @{$entry->{arguments}} : shellwords($entry->{command});
    shift @args while @args && $args[0] =~ m{(^|/)ccache$};
    my (@kept, $pch);
    while (@args) {
        my $arg = shift @args;
        if ($arg eq '-o' || $arg eq '-MT' || $arg eq '-MF') { shift @args; next; }
        next if $arg eq '-c' || $arg eq '-MD' || $arg eq $entry->{file};
        if ($clang && $arg eq '-include' && $args[0] =~ /cmake_pch\.hxx$/) { $pch = shift @args; next; }
        next if $clang && ($arg eq '-Werror' || $arg eq '-Winvalid-pch');
        push @kept, $arg;
    }
    if ($clang) {
        # Only errors count: warnings are the normal build's business, and clang warns of other things.
        $kept[0] = $clang;
        push @kept, '-w';
    }
    my $made;
    if ($clang && defined $pch) {
        my $key = join "\0", $pch, grep { !/^-I/ } @kept;
        $made = $pchJobs{$key} //= do {
            my $out = "$build/compiles-alone/" . (1 + keys %pchJobs);
            {file => $pch, dir => $entry->{directory}, out => "$out.pch",
             command => [@kept, '-fpch-instantiate-templates', '-x', 'c++-header', $pch, '-o', "$out.pch"]};
        };
        push @kept, '-include-pch', $made->{out};
    }
    open my $batch, '<', $entry->{file} or die "cannot read $entry->{file}: $!\n";
    my $first = 1;
    while (my $line = <$batch>) {
        next unless $line =~ /^#include "([^"]+\.cpp)"/;
        push @work, {file => $1, dir => $entry->{directory}, first => $first,
                     command => [@kept, '-fsyntax-only', $1]};
        $first = 0;
        $flagsOfFolder{dirname($1)} //= {dir => $entry->{directory}, command => [@kept]};
    }
    close $batch;
}

# A header X.h that its batched X.cpp includes before any other code is checked with that file: nothing but
# the precompiled header comes before it there. (An X.cpp that includes what its header needs first would
# hide that the header does not compile alone; another file may have a larger precompiled header.) The
# others are included alone from a one-line text, with the flags of the nearest folder above them that holds
# batched files.
my %checked;
for my $job (@work) {
    my ($header, $own) = (firstInclude($job->{file}), $job->{file} =~ s/\.cpp$/.h/r);
    $checked{$header} = 1 if defined $header && -f $own && $header eq abs_path($own);
}
for my $folder (sort keys %flagsOfFolder) {
    next unless $folder =~ m{^(.*)/(src|tests)(/|$)};
    my $top = "$1/$2";
    find({no_chdir => 1, wanted => sub {
        return unless /\.h$/ && !$checked{abs_path($_)}++;
        my $up = dirname($_);
        $up = dirname($up) until $flagsOfFolder{$up} || length $up <= length $top;
        my $flags = $flagsOfFolder{$up} or return;
        push @work, {file => $_, dir => $flags->{dir}, input => "#include \"$_\"\n",
                     command => [@{$flags->{command}}, '-fsyntax-only', '-x', 'c++', '-']};
    }}, $top);
}
# The file a .cpp's first line of code includes (comments and blank lines aside), where the compiler finds
# it: beside the .cpp, or below the src/ or tests/ folder above it; undef when its code begins otherwise.
sub firstInclude {
    my ($cpp) = @_;
    open my $in, '<', $cpp or return undef;
    my $text = do { local $/; <$in> };
    $text =~ s{\A(?:\s+|//[^\n]*|/\*.*?\*/)*}{}s;
    my ($name) = $text =~ /\A#\s*include\s*"([^"]+)"/ or return undef;
    my @roots = (dirname($cpp));
    push @roots, "$1/src", "$1/tests" if $cpp =~ m{^(.*)/(?:src|tests)/};
    for my $root (@roots) {
        return abs_path("$root/$name") if -f "$root/$name";
    }
    return undef;
}

# The first file of a batch sees nothing of the others: the build has compiled it alone already.
@work = grep { !$_->{first} } @work;
@work = grep { my $file = $_->{file}; grep { index($file, $_) >= 0 } @only } @work if @only;

# Runs the jobs, $jobs at a time; gives the failed ones, each with the compiler's output.
sub runAll {
    my (%running, @failed);
    my $next = 0;
    while ($next < @_ || %running) {
        while ($next < @_ && keys %running < $jobs) {
            my $job = $_[$next++];
            my $log = "$build/compiles-alone/$next.log";
            my $pid = fork() // die "cannot fork: $!\n";
            if ($pid == 0) {
                chdir $job->{dir} or die "cannot enter $job->{dir}: $!\n";
                open STDOUT, '>', $log or die "cannot write $log: $!\n";
                open STDERR, '>&', \*STDOUT or die;
                if (defined $job->{input}) {
                    open my $text, '>', "$log.in" or die "cannot write $log.in: $!\n";
                    print $text $job->{input};
                    close $text;
                    open STDIN, '<', "$log.in" or die;
                }
                exec @{$job->{command}} or die "cannot run $job->{command}[0]: $!\n";
            }
            $running{$pid} = {%$job, log => $log};
        }
        my $pid = waitpid(-1, 0);
        last if $pid < 0;
        my $job = delete $running{$pid} or next;
        if ($? != 0) {
            open my $out, '<', $job->{log};
            my $text = do { local $/; <$out> } // '';
            push @failed, "$job->{file}\n$text";
        }
        unlink $job->{log}, "$job->{log}.in";
    }
    return @failed;
}

my %used = map { $_ => 1 } map { @{$_->{command}} } @work;
my @pchs = grep { $used{$_->{out}} } values %pchJobs;
my @failed = map { "precompiled header $_" } runAll(@pchs);
push @failed, runAll(@work) unless @failed;
unlink map { $_->{out} } @pchs; # some 25 MB each
print STDERR "does not compile alone: $_\n" for @failed;
printf "%d of %d files compile alone (%s)\n", @work - @failed, scalar @work, $clang ? "clang" : "gcc";
exit(@failed ? 1 : 0);
