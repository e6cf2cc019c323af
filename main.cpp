/*
 * Hands the command line to run_application and exits with its result.
 */
#include "app/startup.h"

int main(int argc, char **argv)
{
    return reelsmith::run_application(argc, argv);
}
