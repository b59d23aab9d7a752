package EmbeddedDates;

# The embedded date fields the scripts read and write, in one place: the mode words of "set" with the tags
# each changes, and how QuickTime header dates are stored. The program's table of the same fields
# (src/metadata/dates/EmbeddedDateField.cpp) names the same modes and tags; EmbeddedDateField_test checks
# that the two agree.

use strict;
use warnings;

# QuickTime movie, track and media header dates are stored in UTC: ExifTool reads them with the local
# offset and takes a value without an offset as local time.
our %exifToolOptions = (QuickTimeUTC => 1);

# QuickTime counts from the Mac epoch, in seconds since 1970, and stores 0 for a date never set.
our $quickTimeEpoch = -2082844800;

# Each mode: the tags it changes in a photo and in a movie, in order, each with its rule: 'always',
# 'wherePresent' (only a tag the file already has) or 'offset' (the value's UTC offset, when it has one,
# instead of the date). Dates in EXIF have no zone, so the zone goes into the offset tag beside them; dates
# in XMP and QuickTime user data carry it in the value.
my %original = (
    photo => [['DateTimeOriginal', 'always'], ['XMP-photoshop:DateCreated', 'wherePresent'],
              ['EXIF:OffsetTimeOriginal', 'offset']],
    movie => [['DateTimeOriginal', 'always']],
);
my %digitized = (
    photo => [['EXIF:CreateDate', 'always'], ['XMP-exif:DateTimeDigitized', 'wherePresent'],
              ['XMP-xmp:CreateDate', 'wherePresent'], ['EXIF:OffsetTimeDigitized', 'offset']],
    movie => [['XMP-exif:DateTimeDigitized', 'always']],
);
my $quickTimeCreate = ['QuickTime:CreateDate', 'always'];
sub sameForBoth {
    my @tags = @_;
    return {photo => \@tags, movie => \@tags};
}
our %modes = (
    both => {map { $_ => [@{$original{$_}}, @{$digitized{$_}}] } qw(photo movie)},
    original => \%original,
    digitized => \%digitized,
    contentCreation => sameForBoth(['ContentCreateDate', 'always']),
    mediaCreate => sameForBoth(['MediaCreateDate', 'always']),
    QTCreateDate => sameForBoth($quickTimeCreate),
    QTCreationDate => sameForBoth(['Keys:CreationDate', 'always']),
    # Every creation date a QuickTime file holds: movie, track and media headers, and the user-data
    # creation dates where they exist.
    QuickTimeBruteForce => sameForBoth($quickTimeCreate, ['TrackCreateDate', 'always'],
                                       ['MediaCreateDate', 'always'], ['Keys:CreationDate', 'always'],
                                       ['ContentCreateDate', 'wherePresent']),
);

# Whether what a mode changes depends on the kind of file.
sub dependsOnKind {
    my ($mode) = @_;
    return $modes{$mode}{photo} != $modes{$mode}{movie};
}

# Every tag some mode changes, each once.
sub allTags {
    my %seen;
    return grep { !$seen{$_}++ } map { $_->[0] } map { (@{$_->{photo}}, @{$_->{movie}}) } values %modes;
}

1;
