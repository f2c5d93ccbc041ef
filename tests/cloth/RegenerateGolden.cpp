// Rewrites the golden result of the theatre scenario: cloth_golden_regenerate PATH.
#include <stdio.h>

#include "tests/cloth/TheatreScenario.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s tests/golden/cloth-theatre-40-steps.txt\n", argv[0]);
        return 2;
    }
    if (!writeGoldenPositions(argv[1], runTheatreScenario())) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
