#!/usr/bin/perl
# Guards the layering of src/: fails when an #include runs up the layers drawn in docs/ARCHITECTURE.md,
# when a file includes a header that includes the file's own header (allowed-back-includes.txt lists the
# known ones), or when a raw system call stands outside src/platform/ without a line in
# allowed-system-calls.txt.
# Usage: check-sources.pl <source tree> [<folder below src/> ...]; the folders default to all of src/.
use strict;
use warnings;
use File::Find;
use File::Basename qw(dirname);

my $top = shift @ARGV or die "usage: $0 <source tree>\n";
my $src = "$top/src";
my $here = dirname(__FILE__);

# Which layer of the drawing a folder or file of src/ belongs to: the longest matching prefix.
my %layerOf = (
    'platform' => 'platform', 'platform/plain' => 'platform/plain', 'platform/layout' => 'layout',
    'shell' => 'shell', 'shell/app' => 'shell_ui', 'shell/controls' => 'shell_ui', 'shell/help' => 'shell_ui',
    'shell/menus' => 'shell_ui', 'shell/system' => 'shell_ui',
    'bricks' => 'bricks', 'metadata' => 'metadata', 'core' => 'core', 'views' => 'views', 'news' => 'news',
    'actions/classic' => 'actions/classic', 'actions/advanced' => 'actions/advanced',
    'actions/declarative' => 'actions/declarative',
    'droplet' => 'droplet', 'droplet/core' => 'droplet/core', 'droplet/alert' => 'varnelle-droplet-alert',
    'droplet/main.cpp' => 'varnelle-droplet', 'app' => 'app', 'app/main.cpp' => 'varnelle',
    # Generated from BuildSettings.h.in; plain C++, included by the Qt-free droplet code too.
    'platform/BuildSettings.h' => 'platform/plain',
);

sub layerOf {
    my ($path) = @_;
    my $best;
    for my $prefix (keys %layerOf) {
        next unless $path eq $prefix || index($path, "$prefix/") == 0;
        $best = $prefix if !defined $best || length $prefix > length $best;
    }
    return defined $best ? $layerOf{$best} : undef;
}

# The drawing: the indented lines of the "Layers" section. "a ─▶ b, c ─▶ d" says a links b and c, and c
# links d; parentheses and brackets are remarks; ";" separates drawings on one line.
sub layerEdges {
    my $doc = "$top/docs/ARCHITECTURE.md";
    open my $in, '<:encoding(UTF-8)', $doc or die "cannot read $doc: $!\n";
    my ($inLayers, %edges) = (0);
    while (my $line = <$in>) {
        if ($line =~ /^## /) { $inLayers = $line =~ /^## Layers/; next; }
        next unless $inLayers && $line =~ /^    \S/;
        for my $part (split /;/, $line) {
            $part =~ s/\([^)]*\)|\[[^\]]*\]//g;
            my @stages = split /\x{2500}\x{25B6}/, $part;
            next if @stages < 2;
            my @groups = map { [expand($_)] } @stages;
            for my $i (0 .. $#groups - 1) {
                for my $from (@{$groups[$i][-1]}) {
                    $edges{$from}{$_} = 1 for map { @$_ } @{$groups[$i + 1]};
                }
            }
        }
    }
    die "no layers found in $doc\n" unless %edges;
    return \%edges;
}

# "actions/{classic,advanced}, views" -> [actions/classic, actions/advanced], [views]: a brace group is one
# item, so an arrow after it starts from each of its names.
sub expand {
    my ($text) = @_;
    my @groups;
    while ($text =~ /([\w\/.-]+(?:\{[^}]*\})?)/g) {
        my $name = $1;
        if ($name =~ /^(.*)\{([^}]*)\}$/) {
            my $stem = $1;
            push @groups, [map { "$stem$_" } split /,/, $2];
        } else {
            push @groups, [$name];
        }
    }
    return @groups;
}

# Every layer a layer may include: itself and all it reaches through the drawing.
sub reachable {
    my ($edges) = @_;
    my %reach;
    for my $layer (values %layerOf) {
        my %seen = ($layer => 1);
        my @todo = ($layer);
        while (defined(my $next = shift @todo)) {
            for my $to (keys %{$edges->{$next} || {}}) {
                push @todo, $to unless $seen{$to}++;
            }
        }
        $reach{$layer} = \%seen;
    }
    return \%reach;
}

# Raw system calls. Names that are also Qt or member functions (connect, bind, accept, listen) count only
# with the global qualifier ("::connect("), as this code writes a system call.
my @ambiguous = qw(connect bind accept listen);
my @plain = qw(socket socketpair accept4 getsockopt setsockopt statx getxattr setxattr lgetxattr lsetxattr
               fgetxattr fsetxattr listxattr llistxattr flistxattr removexattr lremovexattr fremovexattr
               utimensat futimens openat renameat renameat2 unlinkat mkdirat);
my $plainCall = join '|', @plain;
my $ambiguousCall = join '|', @ambiguous;
my $systemCall = qr/(?<![\w.>:])(?:::)?($plainCall)\s*\(|(?<![\w:])::($ambiguousCall)\s*\(/;

# allowed-system-calls.txt: "<path below src/> <call>[,<call>...]  <reason>"; # starts a comment.
sub allowedCalls {
    my $file = "$here/allowed-system-calls.txt";
    my %allowed;
    open my $in, '<', $file or die "cannot read $file: $!\n";
    while (my $line = <$in>) {
        next if $line =~ /^\s*(#|$)/;
        my ($path, $calls, $reason) = $line =~ /^(\S+)\s+(\S+)\s+(\S.*)$/
            or die "$file:$.: want \"<path> <call>[,<call>] <reason>\"\n";
        $allowed{$path}{$_} = 0 for split /,/, $calls;
    }
    return \%allowed;
}

# allowed-back-includes.txt: "<path below src/> <header> <reason>".
sub allowedBackIncludes {
    my $file = "$here/allowed-back-includes.txt";
    my %allowed;
    open my $in, '<', $file or die "cannot read $file: $!\n";
    while (my $line = <$in>) {
        next if $line =~ /^\s*(#|$)/;
        my ($path, $header) = $line =~ /^(\S+)\s+(\S+)\s+\S/
            or die "$file:$.: want \"<path> <header> <reason>\"\n";
        $allowed{$path}{$header} = 1;
    }
    return \%allowed;
}

my $reach = reachable(layerEdges());
my $allowed = allowedCalls();
my $allowedBack = allowedBackIncludes();
my @folders = @ARGV ? @ARGV : ('');
my @files;
for my $folder (@folders) {
    find({no_chdir => 1, wanted => sub { push @files, $_ if /\.(?:h|cpp)$/ && -f $_ }}, "$src/$folder");
}

my (@problems, %includes);
for my $file (sort @files) {
    (my $rel = $file) =~ s{^\Q$src\E/+}{};
    my $layer = layerOf($rel) or next;
    open my $in, '<', $file or die "cannot read $file: $!\n";
    my $inComment = 0;
    while (my $line = <$in>) {
        if ($line =~ /^\s*#\s*include\s+"([^"]+)"/) {
            push @{$includes{$rel}}, [$1, $.];
            my $target = layerOf($1);
            push @problems, "$rel:$.: $layer includes $1, of $target, which it does not link"
                if defined $target && !$reach->{$layer}{$target};
            next;
        }
        next if $rel =~ m{^platform/};
        # Code only: comments and string literals say "connect(" too.
        my $code = $line;
        if ($inComment) {
            next unless $code =~ s{^.*?\*/}{};
            $inComment = 0;
        }
        $code =~ s{/\*.*?\*/}{}g;
        $inComment = 1 if $code =~ s{/\*.*$}{};
        $code =~ s{//.*$}{};
        $code =~ s{"(?:[^"\\]|\\.)*"}{""}g;
        while ($code =~ /$systemCall/g) {
            my $call = $1 // $2;
            if (exists $allowed->{$rel}{$call}) {
                $allowed->{$rel}{$call}++;
            } else {
                push @problems, "$rel:$.: raw system call $call() outside src/platform/ "
                    . "(move it into platform, or give it a line in tests/source/allowed-system-calls.txt)";
            }
        }
    }
}

# Within a layer too, an include runs one way: the files of a unit (X.h, X.cpp) never include a header
# that includes X.h (a part that includes its owner, which includes the part).
my %includedBy;
for my $file (keys %includes) {
    $includedBy{$file}{$_->[0]} = 1 for @{$includes{$file}};
}
for my $file (sort keys %includes) {
    (my $own = $file) =~ s/\.(?:h|cpp)$/.h/;
    for my $include (@{$includes{$file}}) {
        my ($header, $line) = @$include;
        next if $header eq $own || !$includedBy{$header}{$own} || $allowedBack->{$file}{$header};
        push @problems, "$file:$line: includes $header, which includes $own";
    }
}

# An allowed call no longer found is only reported: code moves into platform/ while the list catches up.
for my $path (sort keys %$allowed) {
    for my $call (sort keys %{$allowed->{$path}}) {
        print "note: allowed-system-calls.txt names $call() in $path, which no longer calls it\n"
            if !$allowed->{$path}{$call} && !@ARGV;
    }
}
print "$_\n" for @problems;
printf "%d files checked, %d problems\n", scalar @files, scalar @problems;
exit(@problems ? 1 : 0);
