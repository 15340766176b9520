/*
 * Does nothing on either side of its lifetime: constructing or destroying one leaves the file
 * untouched.
 */
#include "support/FileHold.h"

ExclusiveFileHold::ExclusiveFileHold(const std::string&) {}

ExclusiveFileHold::~ExclusiveFileHold() {}
