#!/usr/bin/perl
# Guards the structure of src/. Each problem is printed as "<file>:<line>: [<rule>] what, and what to do".
#  [layers]        every file of src/ belongs to a layer of cmake/layers.txt (the table CMake builds the
#                  libraries from), and an #include (any form: "a/b.h", <a/b.h>, "../a/b.h", resolved like
#                  the compiler does) reaches only the file's own layer and what that layer links. The drawing
#                  in docs/ARCHITECTURE.md shows the same links.
#  [system access] outside src/platform/, a file includes a system header that reaches the system
#                  (fcntl.h, unistd.h, sys/*.h, dlfcn.h, spawn.h, <filesystem>, ...) or makes a raw system
#                  or standard file call (::open, std::rename, std::ofstream ...) that its own system includes
#                  do not account for (a declaration can arrive through another header).
#                  tests/source/allowed-system-calls.txt lists the known ones, each with its reason.
#  [include cycle] units (X.h with X.cpp) that include each other, in a round of any length, reported at an
#                  include that closes the round. tests/source/allowed-include-cycles.txt lists the known
#                  rounds, each with its reason.
# A line of either list that nothing needs any more is a problem too.
# Usage: check-sources.pl <source tree> [<folder below src/> ...]; the folders default to all of src/, and
# only a check of all of it judges the lists' lines.
use strict;
use warnings;
use File::Find;
use File::Basename qw(dirname);

my $top = shift @ARGV or die "usage: $0 <source tree>\n";
my $src = "$top/src";
my $layerTable = 'cmake/layers.txt';
my $drawing = 'docs/ARCHITECTURE.md';
my $callList = 'tests/source/allowed-system-calls.txt';
my $cycleList = 'tests/source/allowed-include-cycles.txt';
my $whole = !@ARGV;

my @problems;
sub problem { my ($where, $rule, $text) = @_; push @problems, "$where: [$rule] $text"; }

# cmake/layers.txt: "<layer> <kind> <code below src/>... -> <layer it links>...", lowest first.
my (%layerOf, %links, %layerLine);
{
    open my $in, '<', "$top/$layerTable" or die "cannot read $top/$layerTable: $!\n";
    while (my $line = <$in>) {
        next if $line =~ /^\s*(#|$)/;
        my ($layer, $code, $linked) = $line =~ /^(\S+)\s+(?:plain|library|module|program)\s+(\S.*?)\s*->\s*(.*?)\s*$/;
        if (!defined $layer) {
            problem("$layerTable:$.", 'layers', 'want "<layer> plain|library|module|program <code below src/>... '
                    . '-> <layer it links>..."');
            next;
        }
        problem("$layerTable:$.", 'layers', "names $layer again (line $layerLine{$layer}): one line a layer")
            if $layerLine{$layer};
        $layerLine{$layer} //= $.;
        for my $path (split ' ', $code) {
            if (exists $layerOf{$path}) {
                problem("$layerTable:$.", 'layers', "gives src/$path to $layer, which $layerOf{$path} holds "
                        . 'already: a file belongs to one layer');
                next;
            }
            $layerOf{$path} = $layer;
        }
        $links{$layer} = [split ' ', $linked];
        for my $to (@{$links{$layer}}) {
            problem("$layerTable:$.", 'layers', "$layer links $to, which no line above it names: a layer links "
                    . 'only layers below it, named on lines above its own')
                unless $layerLine{$to} && $to ne $layer;
        }
    }
    die "no layers in $top/$layerTable\n" unless %layerOf;
}

# The layer of a file or folder below src/: the one whose code is the longest part of its path.
sub layerOf {
    my ($path) = @_;
    my $best;
    for my $prefix (keys %layerOf) {
        next unless $path eq $prefix || index($path, "$prefix/") == 0;
        $best = $prefix if !defined $best || length $prefix > length $best;
    }
    return defined $best ? $layerOf{$best} : undef;
}

# Every layer each layer reaches through links (itself included).
sub reachable {
    my ($edges, @layers) = @_;
    my %reach;
    for my $layer (@layers) {
        my %seen = ($layer => 1);
        my @todo = ($layer);
        while (defined(my $next = shift @todo)) {
            push @todo, grep { !$seen{$_}++ } keys %{$edges->{$next} || {}};
        }
        $reach{$layer} = \%seen;
    }
    return \%reach;
}
my %tableEdges = map { my $l = $_; ($l => {map { $_ => 1 } @{$links{$l}}}) } keys %links;
my $reach = reachable(\%tableEdges, keys %links);

# The drawing: the indented lines of the "Layers" section of docs/ARCHITECTURE.md. "a ─▶ b, c ─▶ d" says a
# links b and c, and c links d; parentheses and brackets are remarks; ";" separates drawings on one line.
# Each layer must reach there what it reaches in the table.
{
    my $doc = "$top/$drawing";
    open my $in, '<:encoding(UTF-8)', $doc or die "cannot read $doc: $!\n";
    my ($inLayers, $at, %edges) = (0);
    while (my $line = <$in>) {
        if ($line =~ /^## /) { $inLayers = $line =~ /^## Layers/; $at //= $. if $inLayers; next; }
        next unless $inLayers && $line =~ /^    \S/;
        $line =~ s/\([^)]*\)|\[[^\]]*\]//g;
        for my $part (split /;/, $line) {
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
    $at //= 1;
    my %drawn = map { $_ => 1 } keys %edges, map { keys %$_ } values %edges;
    for my $name (sort keys %drawn) {
        problem("$drawing:$at", 'layers', "the drawing names $name, which is no layer of $layerTable: draw the "
                . 'layers of the table') unless $layerLine{$name};
    }
    my $drawnReach = reachable(\%edges, keys %links);
    for my $layer (sort keys %links) {
        my @more = grep { !$reach->{$layer}{$_} } sort keys %{$drawnReach->{$layer}};
        my @less = grep { !$drawnReach->{$layer}{$_} } sort keys %{$reach->{$layer}};
        problem("$drawing:$at", 'layers', "the drawing lets $layer reach " . join(', ', @more) . ", which "
                . "$layerTable does not: draw the links of the table") if @more;
        problem("$drawing:$at", 'layers', "the drawing does not let $layer reach " . join(', ', @less)
                . ", which $layerTable does: draw the links of the table") if @less;
    }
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

# "a/./b/../c.h" -> "a/c.h"; undef when the path climbs out of its root.
sub normalized {
    my ($path) = @_;
    my @out;
    for my $part (split m{/+}, $path) {
        next if $part eq '.' || $part eq '';
        if ($part eq '..') {
            return undef unless @out;
            pop @out;
        } else {
            push @out, $part;
        }
    }
    return join '/', @out;
}

# The file below src/ that an include names, as the compiler finds it (the quoted form looks beside the
# including file first, then, like the angle form, in src/), or undef for a header not of ours. A header
# that does not exist (generated, or a typo the build catches) counts as ours when its path names a layer.
sub resolveInclude {
    my ($fromDir, $form, $name) = @_;
    my @tries;
    push @tries, normalized($fromDir eq '' ? $name : "$fromDir/$name") if $form eq '"';
    push @tries, normalized($name);
    for my $try (grep { defined } @tries) {
        return $try if -f "$src/$try";
    }
    for my $try (grep { defined && m{/} } @tries) {
        return $try if defined layerOf($try);
    }
    return undef;
}

# System access. Outside src/platform/, a file that includes one of these headers needs a line in the
# allow-list naming it: they are the doors to files, processes, signals, libraries and the network
# (sys/types.h only names types).
my $systemHeader = qr{^(?:fcntl\.h|unistd\.h|sys/(?!types\.h$).+|linux/.+|dlfcn\.h|spawn\.h|filesystem|dirent\.h|ftw\.h
                        |fts\.h|poll\.h|pwd\.h|grp\.h|signal\.h|csignal|termios\.h|pty\.h|utime\.h|mntent\.h
                        |netdb\.h|netinet/.+|acl/.+|attr/.+)$}x;
sub headerKey { my ($h) = @_; return $h eq 'csignal' ? 'signal.h' : $h; }

# Raw calls, with the header that declares each; a call counts as accounted for when the file's allow-list
# line names the call or that header. Calls declared by headers outside the list above (stdio.h's rename,
# stdlib.h's system, <fstream>'s streams) must be named themselves.
my %declaredBy;
sub declares { my ($header, @calls) = @_; $declaredBy{$_} = $header for @calls; }
declares('fcntl.h', qw(open openat creat fcntl posix_fallocate posix_fadvise));
declares('unistd.h', qw(close read write pread pwrite unlink unlinkat rmdir link linkat symlink symlinkat
                        readlink readlinkat fsync fdatasync ftruncate truncate dup dup2 dup3 pipe pipe2 fork vfork
                        execv execve execvp execvpe execl execlp execle _exit setsid setuid setgid seteuid
                        chown fchown lchown fchownat access faccessat chdir fchdir getuid geteuid getgid getpid
                        getppid isatty lseek syscall sysconf));
declares('sys/stat.h', qw(stat fstat lstat fstatat statx chmod fchmod fchmodat mkdir mkdirat mknod umask
                          utimensat futimens));
declares('sys/ioctl.h', qw(ioctl));
declares('sys/file.h', qw(flock));
declares('sys/wait.h', qw(wait waitpid waitid));
declares('sys/socket.h', qw(socket socketpair connect bind accept accept4 listen getsockopt setsockopt send recv
                            sendmsg recvmsg shutdown));
declares('sys/xattr.h', qw(getxattr setxattr lgetxattr lsetxattr fgetxattr fsetxattr listxattr llistxattr
                           flistxattr removexattr lremovexattr fremovexattr));
declares('sys/mman.h', qw(mmap munmap));
declares('dlfcn.h', qw(dlopen dlsym dlclose dlerror));
declares('spawn.h', qw(posix_spawn posix_spawnp));
declares('dirent.h', qw(opendir fdopendir readdir closedir));
declares('signal.h', qw(kill sigaction sigprocmask signal raise));
declares('filesystem', 'std::filesystem');
declares('stdio.h', qw(rename renameat renameat2 remove popen));
declares('stdlib.h', qw(system realpath mkstemp mkdtemp));
declares('cstdio', qw(std::rename std::remove std::fopen));
declares('fstream', qw(std::ofstream std::ifstream std::fstream));
# Names that are also Qt, standard or member functions count only with the global qualifier ("::open("),
# except open and stat below.
my %qualifiedOnly = map { $_ => 1 } qw(open close read write stat link access kill signal connect bind accept
    listen send recv shutdown wait pipe dup truncate raise remove rename system sync chdir mkdir rmdir creat);
my $plainCall = join '|', grep { !$qualifiedOnly{$_} && !/::/ } sort keys %declaredBy;
my $qualifiedCall = join '|', sort keys %qualifiedOnly;
# Each: the pattern (the name in $1) and, for a name that other functions share, what a call of the system's
# needs: open(path, flags) and stat(path, buffer) take two arguments or more, std::remove(path) one (the
# algorithm takes three). An unqualified open( or stat( of a function the unit declares itself is that one.
my @systemCalls = (
    [qr/(?<![\w.>:~])(?:::)?($plainCall)\s*\(/],
    [qr/(?<![\w:])::($qualifiedCall)\s*\(/],
    [qr/\b(std::(?:rename|remove|fopen))\s*\(/, sub { $_[0] ne 'std::remove' || $_[1] == 1 }],
    [qr/\b(std::(?:ofstream|ifstream|fstream|filesystem))\b/],
    [qr/(?<![\w.>:~])(open|stat)\s*\(/, sub { $_[1] >= 2 && !$_[2]{$_[0]} }],
);

# The number of arguments of the call whose "(" is at $at of $text.
sub argumentCount {
    my ($text, $at) = @_;
    my ($depth, $commas, $any) = (0, 0, 0);
    for my $i ($at .. length($text) - 1) {
        my $c = substr $text, $i, 1;
        if ($c =~ /[([{]/) { ++$depth; }
        elsif ($c =~ /[)\]}]/) { return $any ? $commas + 1 : 0 if --$depth == 0; }
        elsif ($c eq ',' && $depth == 1) { ++$commas; }
        elsif ($c =~ /\S/ && $depth == 1) { $any = 1; }
    }
    return $any ? $commas + 1 : 0;
}

# allowed-system-calls.txt: "<path below src/> <item>[,<item>...] <reason>", an item being a header in
# angle brackets or a call; # starts a comment. Each item: the line that names it and whether it was needed.
my %allowedAccess;
{
    my $file = "$top/$callList";
    open my $in, '<', $file or die "cannot read $file: $!\n";
    while (my $line = <$in>) {
        next if $line =~ /^\s*(#|$)/;
        my ($path, $items) = $line =~ /^(\S+)\s+(\S+)\s+\S.*\S/
            or die "$file:$.: want \"<path> <<header>>|<call>[,...] <reason in words>\"\n";
        for my $item (split /,/, $items) {
            $item =~ s/^<(.+)>$/'<' . headerKey($1) . '>'/e;
            $allowedAccess{$path}{$item} = {line => $., used => 0};
        }
    }
}
sub accessAllowed {
    my ($rel, $item) = @_;
    my $entry = $allowedAccess{$rel}{$item} or return 0;
    $entry->{used} = 1;
    return 1;
}

# allowed-include-cycles.txt: "<unit>,<unit>[,...] <reason>", a unit being a path below src/ without .h/.cpp.
my @allowedCycles;
{
    my $file = "$top/$cycleList";
    open my $in, '<', $file or die "cannot read $file: $!\n";
    while (my $line = <$in>) {
        next if $line =~ /^\s*(#|$)/;
        my ($units) = $line =~ /^(\S+,\S+)\s+\S.*\S/
            or die "$file:$.: want \"<unit>,<unit>[,...] <reason in words>\"\n";
        push @allowedCycles, {line => $., units => [sort split /,/, $units]};
    }
}

# The code of a file, one string a line: comments go, and string and character literals are emptied to ""
# (a literal may hold "/*", "//" or "open(" too); $code keeps the literals, for the include names.
my %codeCache;
sub codeLines {
    my ($file) = @_;
    return $codeCache{$file} if $codeCache{$file};
    my (@code, @bare);
    open my $in, '<', $file or die "cannot read $file: $!\n";
    my $inComment = 0;
    while (my $line = <$in>) {
        my ($code, $bare, $rest) = ('', '', $line);
        while ($rest ne '') {
            if ($inComment) {
                if ($rest !~ s{^.*?\*/}{}s) {
                    $rest = '';
                    last;
                }
                $inComment = 0;
            } elsif ($rest =~ s{^([^"'/]+|/(?![/*]))}{}) {
                $code .= $1;
                $bare .= $1;
            } elsif ($code =~ /(?:^|[^\w.])\.?\d[\w.']*\z/ && $rest =~ s{^('[\w])}{}) {
                # A digit separator (1'000, 0xFF'FF) belongs to its number: no character literal begins.
                $code .= $1;
                $bare .= $1;
            } elsif ($rest =~ s{^("(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?)}{}) {
                $code .= $1;
                $bare .= '""';
            } elsif ($rest =~ s{^/\*}{}) {
                $inComment = 1;
            } else {
                $rest = ''; # a line comment
            }
        }
        $bare .= "\n" unless $bare =~ /\n\z/;
        push @code, $code;
        push @bare, $bare;
    }
    return $codeCache{$file} = {code => \@code, bare => join('', @bare)};
}

# The names open and stat that a unit declares itself ("bool open(", "void stat(").
my %notType = map { $_ => 1 } qw(return co_return co_yield co_await else do case throw new delete not and or);
sub ownNames {
    my ($file) = @_;
    my %own;
    for my $part (grep { -f } map { $file =~ s/\.(?:h|cpp)$/$_/r } '.h', '.cpp') {
        my $bare = codeLines($part)->{bare};
        while ($bare =~ /\b(\w+)[\s&*]+(open|stat)\s*\(/g) {
            $own{$2} = 1 unless $notType{$1};
        }
    }
    return \%own;
}

my @files;
for my $folder ($whole ? ('') : @ARGV) {
    find({no_chdir => 1, wanted => sub { push @files, $_ if /\.(?:h|cpp)$/ && -f $_ }}, "$src/$folder");
}

sub unitOf { my ($path) = @_; $path =~ s/\.(?:h|cpp)$//; return $path; }

my %unitEdges; # unit -> unit -> [file, line, included file]: the first include of one by the other
for my $file (sort @files) {
    (my $rel = $file) =~ s{^\Q$src\E/+}{};
    my $layer = layerOf($rel);
    my $dir = dirname($rel);
    $dir = '' if $dir eq '.';
    problem("$rel:1", 'layers', "no layer of $layerTable holds src/" . ($dir eq '' ? $rel : "$dir/") . ": name "
            . 'the folder in the code of the layer it belongs to (whose links say what it may include), or move '
            . 'the file into a folder of one') unless defined $layer;
    my $platform = $rel =~ m{^platform/};
    my %included;
    my $lines = codeLines($file);
    my $number = 0;
    for my $code (@{$lines->{code}}) {
        ++$number;
        next unless $code =~ /^\s*#\s*include\s*([<"])([^>"]+)[>"]/;
        my ($form, $name) = ($1, $2);
        my $target = resolveInclude($dir, $form, $name);
        if (defined $target) {
            my $spelled = $form eq '"' ? "\"$name\"" : "<$name>";
            my $targetLayer = layerOf($target);
            problem("$rel:$number", 'layers', "$layer includes $spelled ($target, of $targetLayer), which it does "
                    . "not link: $layerTable lets $layer include only its own layer and the layers it links (move "
                    . 'the code down, or pass what it needs in from above)')
                if defined $layer && defined $targetLayer && !$reach->{$layer}{$targetLayer};
            my ($from, $to) = (unitOf($rel), unitOf($target));
            $unitEdges{$from}{$to} //= [$rel, $number, $target] if $from ne $to;
        } elsif ($form eq '<' && $name =~ $systemHeader && !$platform) {
            my $key = '<' . headerKey($name) . '>';
            $included{$key} = 1;
            problem("$rel:$number", 'system access', "includes <$name> outside src/platform/: use (or extend) a "
                    . "service of src/platform/, or give $rel a line in $callList naming <$name> and why")
                unless accessAllowed($rel, $key);
        }
    }
    next if $platform;
    my $bare = $lines->{bare};
    my $own;
    for my $kind (@systemCalls) {
        my ($pattern, $wanted) = @$kind;
        while ($bare =~ /$pattern/g) {
            my ($name, $end) = ($1, pos $bare);
            if ($wanted) {
                $own //= ownNames($file);
                next unless $wanted->($name, argumentCount($bare, $end - 1), $own);
            }
            my $line = 1 + (substr($bare, 0, $-[0]) =~ tr/\n//);
            my $header = $declaredBy{$name};
            # A call of an included system header is judged with that header (allowed, or reported above); a
            # header named in the file's line accounts for its calls though it arrives through another header.
            next if accessAllowed($rel, $name) || $included{"<$header>"}
                    || ($header =~ $systemHeader && accessAllowed($rel, "<$header>"));
            my $shown = $name =~ /::/ ? $name : "$name()";
            my $allowItem = $header =~ $systemHeader ? "<$header> (or $name)" : $name;
            problem("$rel:$line", 'system access', "raw system call $shown outside src/platform/: use (or extend) "
                    . "a service of src/platform/, or give $rel a line in $callList naming $allowItem and why");
        }
    }
}

# Include cycles. Each listed round counts as one node; a round left in that graph is a new one, reported at
# the include that closes it: of the includes in the round, one whose absence leaves no round, preferring one
# that runs up the layers, then the one from the unit that reaches least to the unit that reaches most (the
# include a unit low in the tree makes of one high above it). The next new round is looked for without it.
my (%groupOf, %removed);
for my $i (0 .. $#allowedCycles) {
    for my $unit (@{$allowedCycles[$i]{units}}) {
        if (exists $groupOf{$unit}) {
            problem("$cycleList:$allowedCycles[$i]{line}", 'include cycle', "names $unit, which line "
                    . "$allowedCycles[$groupOf{$unit}]{line} names too: one line a round (join the two lines)")
                if $whole;
            next;
        }
        $groupOf{$unit} = $i;
    }
}
sub nodeOf { my ($unit) = @_; return exists $groupOf{$unit} ? "#$groupOf{$unit}" : $unit; }
sub nodeName {
    my ($node) = @_;
    return $node unless $node =~ /^#(\d+)$/;
    return "the round listed at $cycleList:$allowedCycles[$1]{line}";
}

# The graph of nodes, less the removed includes: node -> node -> [[unit, unit], ...].
sub nodeGraph {
    my %graph;
    for my $from (keys %unitEdges) {
        for my $to (keys %{$unitEdges{$from}}) {
            next if $removed{"$from\0$to"};
            my ($a, $b) = (nodeOf($from), nodeOf($to));
            push @{$graph{$a}{$b}}, [$from, $to] if $a ne $b;
        }
    }
    return \%graph;
}

# Strongly connected components of more than one node (Tarjan), each sorted, in a stable order.
sub rounds {
    my ($graph) = @_;
    my (%index, %low, %onStack, @stack, @found);
    my $counter = 0;
    my $visit;
    $visit = sub {
        no warnings 'recursion';
        my ($node) = @_;
        $index{$node} = $low{$node} = $counter++;
        push @stack, $node;
        $onStack{$node} = 1;
        for my $next (sort keys %{$graph->{$node} || {}}) {
            if (!exists $index{$next}) {
                $visit->($next);
                $low{$node} = $low{$next} if $low{$next} < $low{$node};
            } elsif ($onStack{$next}) {
                $low{$node} = $index{$next} if $index{$next} < $low{$node};
            }
        }
        return unless $low{$node} == $index{$node};
        my @group;
        while (1) {
            my $member = pop @stack;
            $onStack{$member} = 0;
            push @group, $member;
            last if $member eq $node;
        }
        push @found, [sort @group] if @group > 1;
    };
    $visit->($_) for grep { !exists $index{$_} } sort keys %$graph;
    undef $visit;
    return sort { $a->[0] cmp $b->[0] } @found;
}

# Whether the nodes hold no round once the include $skip (unit, unit) is gone.
sub acyclicWithout {
    my ($graph, $nodes, $skip) = @_;
    my %in = map { $_ => 1 } @$nodes;
    my (%pending, %next);
    for my $a (@$nodes) {
        for my $b (grep { $in{$_} } keys %{$graph->{$a}}) {
            my @left = grep { $_->[0] ne $skip->[0] || $_->[1] ne $skip->[1] } @{$graph->{$a}{$b}};
            next unless @left;
            push @{$next{$a}}, $b;
            ++$pending{$b};
        }
    }
    my @ready = grep { !$pending{$_} } @$nodes;
    my $done = 0;
    while (defined(my $node = shift @ready)) {
        ++$done;
        push @ready, grep { --$pending{$_} == 0 } @{$next{$node} || []};
    }
    return $done == @$nodes;
}

# How many nodes a node reaches once the include $skip is gone.
sub reachCount {
    my ($graph, $start, $skip) = @_;
    my %seen = ($start => 1);
    my @todo = ($start);
    while (defined(my $node = shift @todo)) {
        for my $next (keys %{$graph->{$node} || {}}) {
            next if $seen{$next};
            next unless grep { $_->[0] ne $skip->[0] || $_->[1] ne $skip->[1] } @{$graph->{$node}{$next}};
            $seen{$next} = 1;
            push @todo, $next;
        }
    }
    return keys(%seen) - 1;
}

# The shortest way of includes from one unit to another, as "<file>:<line> includes <file>" steps.
sub wayBetween {
    my ($from, $to) = @_;
    my %came = ($from => undef);
    my @todo = ($from);
    while (defined(my $unit = shift @todo)) {
        if ($unit eq $to) {
            my @steps;
            for (my $at = $unit; defined $came{$at}; $at = $came{$at}) {
                my ($file, $line, $target) = @{$unitEdges{$came{$at}}{$at}};
                unshift @steps, "$file:$line includes $target";
            }
            return @steps;
        }
        for my $next (sort keys %{$unitEdges{$unit} || {}}) {
            next if exists $came{$next} || $removed{"$unit\0$next"};
            $came{$next} = $unit;
            push @todo, $next;
        }
    }
    return ();
}

while (my @found = rounds(nodeGraph())) {
    my $graph = nodeGraph();
    my $nodes = $found[0];
    my %in = map { $_ => 1 } @$nodes;
    my @includes;
    for my $a (@$nodes) {
        push @includes, map { @{$graph->{$a}{$_}} } grep { $in{$_} } keys %{$graph->{$a}};
    }
    my @closing = grep { acyclicWithout($graph, $nodes, $_) } @includes;
    @closing = @includes unless @closing;
    my %rank;
    for my $include (@closing) {
        my ($from, $to) = @$include;
        my ($fromLayer, $toLayer) = (layerOf($from), layerOf($to));
        my $up = defined $fromLayer && defined $toLayer && !$reach->{$fromLayer}{$toLayer} ? 1 : 0;
        my $rise = reachCount($graph, nodeOf($to), $include) - reachCount($graph, nodeOf($from), $include);
        $rank{"$from\0$to"} = [$up, $rise, join ':', @{$unitEdges{$from}{$to}}[0, 1]];
    }
    my ($from, $to) = @{(sort {
        my ($x, $y) = ($rank{"$a->[0]\0$a->[1]"}, $rank{"$b->[0]\0$b->[1]"});
        $y->[0] <=> $x->[0] || $y->[1] <=> $x->[1] || $x->[2] cmp $y->[2]
    } @closing)[0]};
    my ($file, $line, $target) = @{$unitEdges{$from}{$to}};
    my @way = wayBetween($to, $from);
    my $round = @way ? ' (' . join('; ', "$file:$line includes $target", @way) . ')' : '';
    # The listed rounds and the other units on the way shown, or else in all that the include joins.
    my @onWay = @way ? ($from, $to, map { unitOf((split / includes /)[1]) } @way) : @$nodes;
    my %seenNode;
    my @listed = grep { /^#/ && !$seenNode{$_}++ } map { nodeOf($_) } @onWay;
    my @new = grep { !/^#/ && !$seenNode{$_}++ } map { nodeOf($_) } @onWay;
    my $joins = '';
    my $list = "list its units in $cycleList with the reason";
    if (@listed) {
        $joins = '; it joins ' . join(' and ', map { nodeName($_) } @listed)
            . (@new ? ' with ' . join(', ', @new) : '');
        $list = @listed == 1 ? "add its new units to that line of $cycleList, saying why"
                             : "join those lines of $cycleList into one, saying why";
    }
    problem("$file:$line", 'include cycle', "this include of $target closes a round of units that include each "
            . "other$round$joins: break the round here (a forward declaration, or an interface in a unit below "
            . "them), or, when the round is meant, $list");
    $removed{"$from\0$to"} = 1;
}

# The lists' lines, each still needed.
if ($whole) {
    for my $path (sort keys %allowedAccess) {
        my $exists = -f "$src/$path";
        for my $item (sort keys %{$allowedAccess{$path}}) {
            my $entry = $allowedAccess{$path}{$item};
            next if $entry->{used};
            problem("$callList:$entry->{line}", 'system access', $exists
                    ? "names $item for $path, which does not use it any more: take it out of the line"
                    : "names $path, which does not exist: take the line out (or name the file's new path)");
        }
    }
    for my $listed (@allowedCycles) {
        my @units = @{$listed->{units}};
        my @missing = grep { !-f "$src/$_.h" && !-f "$src/$_.cpp" } @units;
        my $where = "$cycleList:$listed->{line}";
        if (@missing) {
            problem($where, 'include cycle', 'names ' . join(', ', @missing) . ', which '
                    . (@missing == 1 ? 'does' : 'do') . ' not exist: take it out of the line (or name its new path)');
            next;
        }
        my %in = map { $_ => 1 } @units;
        my %graph;
        for my $from (@units) {
            $graph{$from}{$_} = [] for grep { $in{$_} } keys %{$unitEdges{$from} || {}};
        }
        my @left = rounds(\%graph);
        next if @left == 1 && @{$left[0]} == @units;
        if (!@left) {
            problem($where, 'include cycle', 'names units that no longer include each other in a round: take the '
                    . 'line out');
        } elsif (@left == 1) {
            my %still = map { $_ => 1 } @{$left[0]};
            problem($where, 'include cycle', 'names ' . join(', ', grep { !$still{$_} } @units) . ', no longer in '
                    . 'the round of ' . join(', ', @{$left[0]}) . ': take it out of the line');
        } else {
            problem($where, 'include cycle', 'names rounds that no longer meet: '
                    . join(' and ', map { join ',', @$_ } @left) . ': one line each');
        }
    }
}

print "$_\n" for @problems;
printf "%d files checked, %d problems\n", scalar @files, scalar @problems;
exit(@problems ? 1 : 0);
