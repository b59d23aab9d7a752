#!/usr/bin/perl
# Guards the structure of src/. Each problem is printed as "<file>:<line>: [<rule>] what, and what to do".
#  [layers]        an #include (any form: "a/b.h", <a/b.h>, "../a/b.h", resolved like the compiler does)
#                  runs up the layers drawn in docs/ARCHITECTURE.md.
#  [system access] outside src/platform/, a file includes a system header that reaches the system
#                  (fcntl.h, unistd.h, sys/*.h, dlfcn.h, spawn.h, <filesystem>, ...) or makes a raw system
#                  call that its system headers do not account for (a declaration can arrive through
#                  another header). tests/source/allowed-system-calls.txt lists the known ones, each with
#                  its reason.
#  [include cycle] units (X.h with X.cpp) that include each other, in a cycle of any length.
#                  tests/source/allowed-include-cycles.txt lists the known groups, each with its reason.
# Usage: check-sources.pl <source tree> [<folder below src/> ...]; the folders default to all of src/.
# The lists are read beside this script.
use strict;
use warnings;
use File::Find;
use File::Basename qw(dirname);

my $top = shift @ARGV or die "usage: $0 <source tree>\n";
my $src = "$top/src";
my $lists = dirname(__FILE__);
my $callList = 'tests/source/allowed-system-calls.txt';
my $cycleList = 'tests/source/allowed-include-cycles.txt';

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
# stdlib.h's system) must be named themselves.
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
# Names that are also Qt, standard or member functions count only with the global qualifier ("::open(").
my %qualifiedOnly = map { $_ => 1 } qw(open close read write stat link access kill signal connect bind accept
    listen send recv shutdown wait pipe dup truncate raise remove rename system sync chdir mkdir rmdir creat);
my $plainCall = join '|', grep { !$qualifiedOnly{$_} && !/::/ } sort keys %declaredBy;
my $qualifiedCall = join '|', sort keys %qualifiedOnly;
my $systemCall = qr/(?<![\w.>:])(?:::)?($plainCall)\s*\(|(?<![\w:])::($qualifiedCall)\s*\(|\b(std::filesystem)\b/;

# allowed-system-calls.txt: "<path below src/> <item>[,<item>...] <reason>", an item being a header in
# angle brackets or a call; # starts a comment.
sub allowedSystemAccess {
    my $file = "$lists/allowed-system-calls.txt";
    my %allowed;
    open my $in, '<', $file or die "cannot read $file: $!\n";
    while (my $line = <$in>) {
        next if $line =~ /^\s*(#|$)/;
        my ($path, $items) = $line =~ /^(\S+)\s+(\S+)\s+\S.*\S/
            or die "$file:$.: want \"<path> <<header>>|<call>[,...] <reason in words>\"\n";
        for my $item (split /,/, $items) {
            $item =~ s/^<(.+)>$/'<' . headerKey($1) . '>'/e;
            $allowed{$path}{$item} = 0;
        }
    }
    return \%allowed;
}

# allowed-include-cycles.txt: "<unit>,<unit>[,...] <reason>", a unit being a path below src/ without
# .h/.cpp.
sub allowedCycles {
    my $file = "$lists/allowed-include-cycles.txt";
    my %allowed;
    open my $in, '<', $file or die "cannot read $file: $!\n";
    while (my $line = <$in>) {
        next if $line =~ /^\s*(#|$)/;
        my ($units) = $line =~ /^(\S+,\S+)\s+\S.*\S/
            or die "$file:$.: want \"<unit>,<unit>[,...] <reason in words>\"\n";
        $allowed{join ',', sort split /,/, $units} = 0;
    }
    return \%allowed;
}

my $reach = reachable(layerEdges());
my $allowedAccess = allowedSystemAccess();
my $allowedCycles = allowedCycles();
my @folders = @ARGV ? @ARGV : ('');
my @files;
for my $folder (@folders) {
    find({no_chdir => 1, wanted => sub { push @files, $_ if /\.(?:h|cpp)$/ && -f $_ }}, "$src/$folder");
}

sub unitOf { my ($path) = @_; $path =~ s/\.(?:h|cpp)$//; return $path; }

my (@problems, %unitEdges);
sub problem { my ($where, $rule, $text) = @_; push @problems, "$where: [$rule] $text"; }

sub accessAllowed {
    my ($rel, $item) = @_;
    return 0 unless exists $allowedAccess->{$rel}{$item};
    $allowedAccess->{$rel}{$item}++;
    return 1;
}

for my $file (sort @files) {
    (my $rel = $file) =~ s{^\Q$src\E/+}{};
    my $layer = layerOf($rel) or next;
    my $dir = dirname($rel);
    $dir = '' if $dir eq '.';
    my $platform = $rel =~ m{^platform/};
    my (%included, @calls);
    open my $in, '<', $file or die "cannot read $file: $!\n";
    my $inComment = 0;
    while (my $line = <$in>) {
        # Code only: comments say "open(" and "#include" too, and so do string literals, which are emptied
        # in $bare (a string may hold "/*" or "//" as well).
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
            } elsif ($rest =~ s{^("(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?)}{}) {
                $code .= $1;
                $bare .= '""';
            } elsif ($rest =~ s{^/\*}{}) {
                $inComment = 1;
            } else {
                $rest = ''; # a line comment
            }
        }
        if ($code =~ /^\s*#\s*include\s*([<"])([^>"]+)[>"]/) {
            my ($form, $name) = ($1, $2);
            my $target = resolveInclude($dir, $form, $name);
            if (defined $target) {
                my $spelled = $form eq '"' ? "\"$name\"" : "<$name>";
                my $targetLayer = layerOf($target);
                problem("$rel:$.", 'layers', "$layer includes $spelled ($target, of $targetLayer), which it does not "
                        . "link: the drawing in docs/ARCHITECTURE.md lets $layer include only the layers below it "
                        . "(move the code down, or pass what it needs in from above)")
                    if defined $targetLayer && !$reach->{$layer}{$targetLayer};
                my ($from, $to) = (unitOf($rel), unitOf($target));
                $unitEdges{$from}{$to} //= "$rel:$. includes $target" if $from ne $to;
            } elsif ($form eq '<' && $name =~ $systemHeader && !$platform) {
                my $key = '<' . headerKey($name) . '>';
                $included{$key} = 1;
                problem("$rel:$.", 'system access', "includes <$name> outside src/platform/: use (or extend) a "
                        . "service of src/platform/, or give $rel a line in $callList naming <$name> and why")
                    unless accessAllowed($rel, $key);
            }
            next;
        }
        next if $platform;
        push @calls, [$1 // $2 // $3, $.] while $bare =~ /$systemCall/g;
    }
    for my $call (@calls) {
        my ($name, $line) = @$call;
        my $header = $declaredBy{$name};
        # A call of an included system header is judged with that header (allowed, or reported above).
        next if accessAllowed($rel, $name) || $included{"<$header>"}
                || ($header =~ $systemHeader && exists $allowedAccess->{$rel}{"<$header>"});
        my $shown = $name =~ /::/ ? $name : "$name()";
        my $allowItem = $header =~ $systemHeader ? "<$header> (or $name)" : $name;
        problem("$rel:$line", 'system access', "raw system call $shown outside src/platform/: use (or extend) a "
                . "service of src/platform/, or give $rel a line in $callList naming $allowItem and why");
    }
}

# Include cycles between units, of any length: Tarjan's strongly connected components.
my (%index, %low, %onStack, @stack, @groups);
my $counter = 0;
sub connect_units {
    no warnings 'recursion';
    my ($unit) = @_;
    $index{$unit} = $low{$unit} = $counter++;
    push @stack, $unit;
    $onStack{$unit} = 1;
    for my $next (sort keys %{$unitEdges{$unit} || {}}) {
        if (!exists $index{$next}) {
            connect_units($next);
            $low{$unit} = $low{$next} if $low{$next} < $low{$unit};
        } elsif ($onStack{$next}) {
            $low{$unit} = $index{$next} if $index{$next} < $low{$unit};
        }
    }
    return unless $low{$unit} == $index{$unit};
    my @group;
    while (1) {
        my $member = pop @stack;
        $onStack{$member} = 0;
        push @group, $member;
        last if $member eq $unit;
    }
    push @groups, [sort @group] if @group > 1;
}
connect_units($_) for grep { !exists $index{$_} } sort keys %unitEdges;

# One shortest round through the group from its first unit, for the message.
sub roundThrough {
    my ($group) = @_;
    my %in = map { $_ => 1 } @$group;
    my $start = $group->[0];
    my %came = ($start => undef);
    my @todo = ($start);
    while (defined(my $unit = shift @todo)) {
        for my $next (sort keys %{$unitEdges{$unit}}) {
            next unless $in{$next};
            if ($next eq $start) {
                my @steps = ($unitEdges{$unit}{$next});
                for (my $at = $unit; defined $came{$at}; $at = $came{$at}) {
                    unshift @steps, $unitEdges{$came{$at}}{$at};
                }
                return join '; ', @steps;
            }
            next if exists $came{$next};
            $came{$next} = $unit;
            push @todo, $next;
        }
    }
    return '';
}

for my $group (sort { $a->[0] cmp $b->[0] } @groups) {
    my $key = join ',', @$group;
    if (exists $allowedCycles->{$key}) {
        $allowedCycles->{$key}++;
        next;
    }
    my @near = grep { my %listed = map { $_ => 1 } split /,/; grep { $listed{$_} } @$group } keys %$allowedCycles;
    my $was = @near ? ' (the list names ' . join(' and ', sort @near) . ', which is not this group any more)' : '';
    my $round = roundThrough($group);
    (my $where = $round) =~ s/ includes.*//;
    problem($where, 'include cycle', scalar(@$group) . " units include each other: $key ($round)$was: break the "
            . "round (a forward declaration, or an interface in a unit below them), or list the group in "
            . "$cycleList with its reason");
}

# A listed exception no longer found is only reported: code moves while the lists catch up.
if (!@ARGV) {
    for my $path (sort keys %$allowedAccess) {
        for my $item (sort keys %{$allowedAccess->{$path}}) {
            print "note: $callList names $item for $path, which no longer uses it: remove it\n"
                unless $allowedAccess->{$path}{$item};
        }
    }
    for my $key (sort keys %$allowedCycles) {
        print "note: $cycleList names $key, which is no cycle any more: remove it\n" unless $allowedCycles->{$key};
    }
}
print "$_\n" for @problems;
printf "%d files checked, %d problems\n", scalar @files, scalar @problems;
exit(@problems ? 1 : 0);
