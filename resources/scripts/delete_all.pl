#!/usr/bin/perl
# Removes all metadata ExifTool can remove from one file.
#   delete_all.pl <path> '<none>' <1|0>
# "1" keeps the ICC colour profile, so that the picture keeps its colours; "0" removes it too.
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use WriterSupport;

my ($path, @rest) = WriterSupport::arguments('delete_all');
WriterSupport::fail(WriterSupport::EXIT_USAGE, "delete_all: expected '1' or '0'")
    unless @rest == 1 && $rest[0] =~ /\A[01]\z/;
my $keepProfile = $rest[0] eq '1';

# In a TIFF the first directory is the picture itself, which ExifTool keeps whole when told to remove
# everything ("Can't delete IFD0 from TIFF"), texts included. Those that say who made the picture, with what
# and where are removed one by one; in other files they went with the rest already.
my @pictureDirectoryTexts = qw(ImageDescription Make Model Software ModifyDate Artist HostComputer Copyright
                               DocumentName PageName XPTitle XPComment XPAuthor XPKeywords XPSubject Rating
                               RatingPercent);

my $exifTool = WriterSupport::exifToolWith(join("\0", 'delete_all', $rest[0]), sub {
    my ($exifTool) = @_;
    WriterSupport::queue($exifTool, '*', undef);
    WriterSupport::queue($exifTool, "IFD0:$_", undef) for @pictureDirectoryTexts;
    WriterSupport::queue($exifTool, 'ICC_Profile:*', undef, Replace => 2) if $keepProfile;
});
WriterSupport::rewrite($exifTool, $path, 1);
