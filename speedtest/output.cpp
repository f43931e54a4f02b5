/*
 * Gives Output's virtual destructor its one out-of-line, defaulted definition, so deleting any
 * derived output through an Output pointer runs the derived destructor.
 */
#include "output.h"

Output::~Output() = default;
