#!/usr/bin/perl
# Net::SFTP::SftpServer as an sshd subsystem for the interop matrix, in its default configuration:
# "/" is the account's home folder.
use strict;
use warnings;
use File::Basename qw(dirname);
use Net::SFTP::SftpServer ( { log => 'local5' } );

Net::SFTP::SftpServer->new( home => dirname( $ENV{HOME} ) )->run();
