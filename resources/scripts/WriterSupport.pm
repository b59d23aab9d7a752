package WriterSupport;

# What every writer script shares: reading the argument vector, checking tag names, and rewriting one file
# through Image::ExifTool so that the file is either replaced completely or left exactly as it was.
#
# The rewrite goes to a nameless file in the same folder (O_TMPFILE), which nothing can leave behind; only
# once ExifTool has finished without error and the data is on disk does it get a name, ".varnelle-<process
# id>.tmp" (so that the program that started the script can remove it should the script be killed), and
# is renamed over the original right after. On a file system without nameless files the temporary file has
# that name from the start. Whatever ends the script early (an error, TERM, INT, HUP, a die) removes it.
#
# When VARNELLE_RENAME_HANDSHAKE is "1", the program that started the script gets to finish the new file
# before it replaces the original (it puts back the extended attributes, access lists and dates the
# rewrite lost, so that the file is never without them). The script names its temporary file (the name
# only, without the folder) as soon as it exists, "temporary <name>", so that whoever has to end it knows
# what to remove; once the file is complete and on disk it prints "ready <name>" and reads one line from
# its standard input. Only "commit" lets it go on; anything else, or the end of the input (that program
# has ended), removes the temporary file and leaves the original. Each message is one line of standard
# output; the name never holds a line break.
#
# The new file takes the original's place only while the name still stands for the file that was read
# (replaceOriginal): a file removed meanwhile is never made again, and a link or another file put in its
# place is neither followed nor replaced.

use strict;
use warnings;

use Errno ();
use Fcntl qw(O_RDONLY O_WRONLY O_CREAT O_EXCL O_NOFOLLOW O_DIRECTORY S_ISREG);
use File::Basename qw(basename dirname);
use File::Spec;
use IO::Handle;
use Image::ExifTool;
use EmbeddedDates;

our $VERSION = '1.00';

# Exit statuses: anything but 0 means the file was not changed.
use constant {
    EXIT_OK        => 0,
    EXIT_WRITE     => 1,  # ExifTool could not write the file (unsupported, damaged, nothing writable)
    EXIT_USAGE     => 2,  # the arguments are wrong
    EXIT_FILE      => 3,  # the item is missing, unreadable, not a regular file, or its folder is not writable
    EXIT_SIGNAL    => 4,  # ended by a signal
    EXIT_WITHDRAWN => 5,  # the program that started the script did not let the new file replace the old
    EXIT_NOT_HELD  => 6,  # the file cannot hold some of the tags asked for; the message ends with their names
};

# How the message of EXIT_NOT_HELD introduces the names of the tags, which follow separated by spaces.
use constant NOT_HELD_LEAD => 'cannot hold these tags: ';

my $temporaryPath;  # set while a temporary file of ours exists
my $heldFolder;     # the folder of the file being rewritten, open while the request works on it

sub removeTemporary {
    if (defined $temporaryPath) {
        unlink $temporaryPath;
        $temporaryPath = undef;
    }
}

# Whether the name still stands for the regular file we read ($dev, $ino), not for a link put in its place or
# nothing at all.
sub stillSameFile {
    my ($path, $dev, $ino) = @_;
    my @now = lstat $path;
    return @now && S_ISREG($now[2]) && $now[0] == $dev && $now[1] == $ino;
}

# Also called by the long-lived writer in each child it starts for a request.
sub installSignalHandlers {
    for my $signal (qw(TERM INT HUP PIPE)) {
        $SIG{$signal} = sub { removeTemporary(); exit EXIT_SIGNAL; };
    }
}
installSignalHandlers();
END { removeTemporary(); }

# The name of the temporary file of the writer process $pid, without its folder. The program that starts
# the scripts looks for this pattern only to remove what writers ended with it left behind.
sub temporaryName {
    my ($pid) = @_;
    return ".varnelle-$pid.tmp";
}

sub handshakeAsked {
    return ($ENV{VARNELLE_RENAME_HANDSHAKE} // '') eq '1';
}

# One line to the program that started the script, when it asked for the handshake.
sub tellStarter {
    my ($line) = @_;
    return 1 unless handshakeAsked();
    STDOUT->autoflush(1);
    return print STDOUT "$line\n";
}

# How a script ends. Run from the command line it exits with the status; run by the long-lived writer
# (writer.pl), which sets $finishByDying, the request ends instead and the process stays.
our $finishByDying = 0;

sub finish {
    my ($status, $message) = @_;
    removeTemporary();
    die { status => $status, message => $message // '' } if $finishByDying;
    print STDERR "$message\n" if defined $message;
    exit $status;
}

sub fail {
    my ($status, $message) = @_;
    finish($status, $message);
}

# Reads "<path> <none> <own arguments...>". Every element is taken as data, never as an option.
sub arguments {
    my ($name) = @_;
    fail(EXIT_USAGE, "$name: usage: $name.pl <path> '<none>' [arguments]") if @ARGV < 2;
    my ($path, $placeholder, @rest) = @ARGV;
    fail(EXIT_USAGE, "$name: the second argument must be '<none>'") unless $placeholder eq '<none>';
    fail(EXIT_USAGE, "$name: empty path") unless length $path;
    return ($path, @rest);
}

# A plain ExifTool tag name, optionally behind one group ("IFD0:Artist", "XMP-dc:Title-de"). Nothing that
# would widen the change: no leading "-", no wildcards, never "all".
sub isPlainTagName {
    my ($tag) = @_;
    return 0 unless defined $tag && $tag =~ /\A(?:([A-Za-z][A-Za-z0-9_-]*):)?([A-Za-z][A-Za-z0-9_-]*)\z/;
    for my $part (grep { defined } ($1, $2)) {
        return 0 if lc($part) eq 'all';
    }
    return 1;
}

sub newExifTool {
    my $exifTool = Image::ExifTool->new;
    # Values and names are UTF-8 byte strings; nothing is printed by ExifTool itself. QuickTime header
    # dates go by EmbeddedDates' rule.
    $exifTool->Options(Charset => 'UTF8', Verbose => 0, %EmbeddedDates::exifToolOptions);
    return $exifTool;
}

# Opens the item without following a final symbolic link; answers (handle, stat list).
sub openSource {
    my ($path) = @_;
    my @linkStat = lstat $path;
    fail(EXIT_FILE, "cannot read $path: $!") unless @linkStat;
    fail(EXIT_FILE, "not a regular file: $path") unless S_ISREG($linkStat[2]);
    my $source;
    sysopen($source, $path, O_RDONLY | O_NOFOLLOW) or fail(EXIT_FILE, "cannot open $path: $!");
    binmode $source;
    my @stat = stat $source;
    fail(EXIT_FILE, "$path changed while it was opened")
        unless @stat && $stat[0] == $linkStat[0] && $stat[1] == $linkStat[1];
    return ($source, @stat);
}

# What one request has found out about its file, so that nothing is done twice: the open file with its
# status, and its type. The long-lived writer starts each request with an empty one.
my %request;

sub beginRequest {
    %request = ();
    close $heldFolder if $heldFolder;
    $heldFolder = undef;
}

# The item, opened once per request (see openSource); answers (handle, stat list), the handle at its start.
sub source {
    my ($path) = @_;
    $request{source} //= [openSource($path)];
    my ($source, @stat) = @{$request{source}};
    seek($source, 0, 0) or fail(EXIT_FILE, "cannot read $path: $!");
    return ($source, @stat);
}

# The type of the content, read once per request with one probe that stops at the file's signature and
# makes no composite tags; answers (FileType, MIMEType, Error). The probing object is kept for the next
# request: ImageInfo starts afresh each time.
my $prober;

sub fileType {
    my ($path) = @_;
    unless ($request{type}) {
        my ($source) = source($path);
        unless ($prober) {
            $prober = Image::ExifTool->new;
            $prober->Options(FastScan => 3, Composite => 0);
        }
        my $info = $prober->ImageInfo($source, 'FileType', 'MIMEType', 'Error');
        $request{type} = [map { $info->{$_} // '' } qw(FileType MIMEType Error)];
    }
    return @{$request{type}};
}

# ExifTool is handed the file, not its name, so it can only go by the content: a file whose type it
# cannot tell (empty, unknown) would otherwise come out as a new metadata-only file. Such a file is
# refused and left as it was.
sub requireKnownType {
    my ($path) = @_;
    my ($fileType, undef, $error) = fileType($path);
    return if length $fileType;
    fail(EXIT_WRITE, "cannot write $path: " . ($error || 'unknown file type'));
}

# Whether the content is a movie or a sound file, where dates live in QuickTime and XMP rather than EXIF.
# The signature answers for most files; only a QuickTime-based file (a movie, or a HEIC picture, which the
# signature alone takes for a movie) is read further, once.
sub isMovie {
    my ($path) = @_;
    my $movieType = qr{\A(?:video|audio)/}i;
    my (undef, $mimeType) = fileType($path);
    return 0 unless $mimeType =~ $movieType;
    unless (defined $request{movie}) {
        my ($source) = source($path);
        my $probe = Image::ExifTool->new;
        $probe->Options(FastScan => 2, Composite => 0);
        my $info = $probe->ImageInfo($source, 'MIMEType');
        $request{movie} = ($info->{MIMEType} // '') =~ $movieType ? 1 : 0;
    }
    return $request{movie};
}

# An ExifTool object with the changes `build` queues on it. A long-lived writer asked for the same changes
# again (the same script, values and kind of file: `key`) gets the object it made before, since queuing is
# a good part of a small file's cost and WriteInfo leaves the queued values as they were. A build that
# fails keeps nothing.
my %prepared;
use constant PREPARED_KEPT => 8;

sub exifToolWith {
    my ($key, $build) = @_;
    return $prepared{$key} if $prepared{$key};
    my $exifTool = newExifTool();
    $build->($exifTool);
    %prepared = () if keys %prepared >= PREPARED_KEPT;
    return $prepared{$key} = $exifTool;
}

# Whether the finished temporary file may replace the original (see the handshake above).
sub mayReplace {
    my ($name) = @_;
    return 1 unless handshakeAsked();
    tellStarter("ready $name") or return 0;
    my $answer = <STDIN>;
    return defined $answer && $answer eq "commit\n";
}

use constant { AT_FDCWD => -100, RENAME_EXCHANGE => 2, AT_SYMLINK_FOLLOW => 0x400 };
# O_TMPFILE, which Fcntl does not name: the same bit beside O_DIRECTORY on every Linux that Perl's Fcntl
# describes here.
use constant O_TMPFILE_FLAGS => 020000000 | Fcntl::O_DIRECTORY();

# The number of a system call on this machine, from Perl's own copy of the system headers; undef where
# they are missing.
my %syscallNumbers;
sub syscallNumber {
    my ($name) = @_;
    $syscallNumbers{$name} //= do {
        local $SIG{__WARN__} = sub { };
        my $number = eval { package main; require 'syscall.ph'; no strict 'refs'; &{"main::SYS_$name"}() };
        defined $number && $number =~ /\A\d+\z/ ? $number : -1;
    };
    return $syscallNumbers{$name} < 0 ? undef : $syscallNumbers{$name};
}

sub renameat2Number {
    return syscallNumber('renameat2');
}

# Gives the nameless file open as $handle the name $path; false (with $!) when it cannot.
sub nameNameless {
    my ($handle, $path) = @_;
    my $linkat = syscallNumber('linkat');
    unless (defined $linkat) {
        $! = Errno::ENOSYS();
        return 0;
    }
    return syscall($linkat, AT_FDCWD, "/proc/self/fd/" . fileno($handle), AT_FDCWD, "" . $path,
                   AT_SYMLINK_FOLLOW) == 0;
}

sub exchangeNames {
    my ($first, $second) = @_;
    # Fresh copies, so that each is passed as a string (a pointer) and never as a number.
    return syscall(renameat2Number(), AT_FDCWD, "" . $first, AT_FDCWD, "" . $second, RENAME_EXCHANGE) == 0;
}

# Puts the finished temporary file (device and inode $newDev, $newIno) in the place of $path, the regular
# file ($dev, $ino) that was read. The two names are exchanged in one step, which fails when $path no
# longer exists; what was exchanged out is then looked at, and anything but the file read goes back at
# once. Only a file system that cannot exchange names gets a last look and a plain rename, a few
# microseconds apart. Answers '' when replaced, else why not.
sub replaceOriginal {
    my ($path, $dev, $ino, $newDev, $newIno, $shown) = @_;
    $shown //= $path;
    my $changed = "$shown was removed or replaced while it was rewritten; it was left as it is";
    stillSameFile($path, $dev, $ino) or return $changed;
    if (defined renameat2Number()) {
        if (exchangeNames($temporaryPath, $path)) {
            if (stillSameFile($temporaryPath, $dev, $ino)) {
                # The old file now has the temporary name.
                unlink $temporaryPath;
                $temporaryPath = undef;
                return '';
            }
            # Another item took the name just before the exchange; it goes back where it was. Should the
            # temporary name then hold anything but our copy, it is not ours to remove.
            return $changed if exchangeNames($temporaryPath, $path) && stillSameFile($temporaryPath, $newDev, $newIno);
            $temporaryPath = undef;
            return "$changed (another item took its place just as it was replaced)";
        }
        return $changed if $!{ENOENT};
        return "cannot replace $shown: $!" unless $!{EINVAL} || $!{ENOSYS} || $!{EOPNOTSUPP};
        stillSameFile($path, $dev, $ino) or return $changed;
    }
    rename($temporaryPath, $path) or return "cannot replace $shown: $!";
    $temporaryPath = undef;
    return '';
}

# The tags a rewrite wrote, "Group:Name" as ExifTool names each when it writes it. ExifTool says what it
# writes only to its verbose output, through VerboseValue; that one routine is watched while a rewrite that
# must account for its tags runs, and the rest of the verbose output is thrown away.
my @written;
my $recordingFor;
my $watching;

sub watchWrites {
    return if $watching;
    require 'Image/ExifTool/Writer.pl';
    my $original = \&Image::ExifTool::VerboseValue;
    no warnings 'redefine';
    *Image::ExifTool::VerboseValue = sub ($$$;$) {
        push @written, $1 if defined $recordingFor && $_[0] == $recordingFor && $_[1] =~ /\A\+ (\S+)\z/;
        goto &$original;
    };
    $watching = 1;
}

# Of `mustHold` ([row name, [tag names any of which holds it]], ...), the rows whose tags were not written.
sub rowsNotHeld {
    my ($mustHold) = @_;
    my %wrote = map { my ($name) = /([^:]+)\z/; (lc $name => 1) } @written;
    my @missing;
    for my $row (@$mustHold) {
        my ($rowName, $names) = @$row;
        push @missing, $rowName unless grep { $wrote{lc $_} } @$names;
    }
    return @missing;
}

# Rewrites the file with the new values queued on $exifTool.
# $nothingToDoIsSuccess: when ExifTool finds nothing to change, the file is left alone and the script
# succeeds (deleting what is not there) or fails (a value that could not be stored anywhere).
# $mustHold (optional; see rowsNotHeld): values that must all be in the new file. ExifTool takes a value
# for a tag the file has no place for (a QuickTime tag for a JPEG) and writes the others; such a rewrite is
# refused as a whole, naming what has no place, and the file is left as it was.
sub rewrite {
    my ($exifTool, $path, $nothingToDoIsSuccess, $mustHold) = @_;
    requireKnownType($path);
    my ($source, @stat) = source($path);

    # The folder is held open by this process for the request: its temporary file and the rename go
    # through it, and stay reachable (to be removed) should the program that named the folder end.
    sysopen($heldFolder, dirname($path), O_RDONLY | O_DIRECTORY)
        or fail(EXIT_FILE, "cannot open the folder of $path: $!");
    my $folder = "/proc/self/fd/" . fileno($heldFolder);
    my $inFolder = "$folder/" . basename($path);
    my $name = temporaryName($$);
    my $candidate = "$folder/$name";
    my $target;
    # A nameless file where the file system makes them, else the temporary name from the start.
    my $nameless = defined syscallNumber('linkat') && sysopen($target, $folder, O_TMPFILE_FLAGS | O_WRONLY, 0600);
    unless ($nameless) {
        for my $attempt (1, 2) {
            $temporaryPath = $candidate;
            last if sysopen($target, $candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
            my $error = "$!";
            $temporaryPath = undef;
            # The name carries our process id, so an existing file is a leftover of a process that ended.
            fail(EXIT_FILE, "cannot create a temporary file beside $path: $error")
                unless $attempt == 1 && $!{EEXIST} && unlink $candidate;
        }
        tellStarter("temporary $name");
    }
    binmode $target;
    my @made = stat $target;

    my $result;
    if ($mustHold) {
        watchWrites();
        @written = ();
        open(my $discard, '>', File::Spec->devnull) or fail(EXIT_WRITE, "cannot write $path: $!");
        $exifTool->Options(Verbose => 2, TextOut => $discard);
        $recordingFor = $exifTool;
        $result = eval { $exifTool->WriteInfo($source, $target) };
        my $died = $@;
        $recordingFor = undef;
        # The object may serve later requests (exifToolWith): it goes back to printing nothing.
        $exifTool->Options(Verbose => 0, TextOut => \*STDOUT);
        die $died if $died;
    } else {
        $result = $exifTool->WriteInfo($source, $target);
    }
    delete $request{source};
    close $source;
    if (!$result) {
        my $error = $exifTool->GetValue('Error') || 'unknown error';
        fail(EXIT_WRITE, "cannot write $path: $error");
    }
    my @notHeld = $mustHold ? rowsNotHeld($mustHold) : ();
    if (@notHeld) {
        close $target;
        removeTemporary();
        fail(EXIT_NOT_HELD, "$path was left as it was: it " . NOT_HELD_LEAD . join(' ', @notHeld));
    }
    if ($result == 2) {
        close $target;
        removeTemporary();
        finish(EXIT_OK) if $nothingToDoIsSuccess;
        fail(EXIT_WRITE, "nothing could be written to $path");
    }

    # The new file takes the old one's mode and owner before it replaces it, so that it is never visible
    # with other permissions.
    chmod($stat[2] & 07777, $target) or fail(EXIT_FILE, "cannot set the permissions of the new $path: $!");
    my @newStat = stat $target;
    if ($newStat[4] != $stat[4] || $newStat[5] != $stat[5]) {
        chown($stat[4], $stat[5], $target)
            or fail(EXIT_FILE, "cannot give the new $path its owner and group: $!");
        # chown may clear set-id bits: put the mode back once more.
        chmod($stat[2] & 07777, $target) or fail(EXIT_FILE, "cannot set the permissions of the new $path: $!");
    }
    # The new data is on disk before its name replaces the old file's: file systems may write the rename
    # first, and a power cut between the two would leave an empty or half-written file under the name,
    # the one outcome the rewrite exists to prevent. This costs about a millisecond a file, and the writers
    # of a run each wait for their own. The folder is not synced: after a power cut its name may still
    # lead to the old file, which is whole.
    $target->flush or fail(EXIT_WRITE, "cannot write $path: $!");
    $target->sync or fail(EXIT_WRITE, "cannot write $path: $!");
    if ($nameless) {
        # Named only now, complete and on disk, for the moments until it replaces the original.
        for my $attempt (1, 2) {
            $temporaryPath = $candidate;
            last if nameNameless($target, $candidate);
            my $error = "$!";
            $temporaryPath = undef;
            fail(EXIT_FILE, "cannot name the new file beside $path: $error")
                unless $attempt == 1 && $!{EEXIST} && unlink $candidate;
        }
        tellStarter("temporary $name");
    }
    close $target or fail(EXIT_WRITE, "cannot write $path: $!");

    mayReplace($name) or fail(EXIT_WITHDRAWN, "the new $path was withdrawn; the file was left as it was");
    my $problem = replaceOriginal($inFolder, @stat[0, 1], @made[0, 1], $path);
    fail(EXIT_FILE, $problem) if length $problem;
    finish(EXIT_OK);
}

# Queues one change; a tag ExifTool does not know or cannot write ends the script.
sub queue {
    my ($exifTool, $tag, $value, %options) = @_;
    my ($count, $error) = $exifTool->SetNewValue($tag, $value, %options);
    fail(EXIT_WRITE, "cannot change $tag: " . ($error || 'not writable')) unless $count;
    return $count;
}

1;
