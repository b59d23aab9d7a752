/*
 * Hands the arguments to runApplication and returns its result as exit code.
 */
#include "app/ApplicationEntry.h"

int main(int argc, char **argv)
{
    return varnelle::runApplication(argc, argv);
}
