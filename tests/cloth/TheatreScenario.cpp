/*
 * Runs a fixed cloth simulation and stores its node positions as text, or reads them back for
 * comparison. Both directions share one format: comment lines, a node count, then three numbers
 * per node.
 */
#include "tests/cloth/TheatreScenario.h"

#include <stdio.h>

#include "tests/cloth/TestCloth.h"

std::vector<float> runTheatreScenario() {
    TestCloth theatre(theatreDefaults());
    ClothState &cloth = theatre.cloth;
    runSteps(cloth, 40);
    std::vector<float> positions;
    positions.reserve(3 * cloth.nodeCount);
    for (int32_t k = 0; k < cloth.nodeCount; ++k) {
        positions.push_back(cloth.current[k].x);
        positions.push_back(cloth.current[k].y);
        positions.push_back(cloth.current[k].z);
    }
    return positions;
}

bool writeGoldenPositions(const std::string &path, const std::vector<float> &positions) {
    FILE *f = fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    fprintf(f,
            "# Theatre cloth, default controls, self-intersection on, 40 x 40 per half sheet,\n"
            "# 40 steps from the placed cloth: x y z of every node. Written natively by\n"
            "# cloth_golden_regenerate; rewrite it only when the simulation changes on purpose.\n"
            "%zu\n",
            positions.size() / 3);
    for (size_t k = 0; k + 2 < positions.size(); k += 3)
        fprintf(f, "%.6f %.6f %.6f\n", positions[k], positions[k + 1], positions[k + 2]);
    // Buffered text may reach the disk only on closing, so a full disk can show up here.
    return fclose(f) == 0;
}

bool readGoldenPositions(const std::string &path, std::vector<float> &positions) {
    FILE *f = fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    int c;
    // Stops at the first character of a line that is not a comment and puts it back, as it belongs
    // to the count.
    while ((c = fgetc(f)) == '#')
        while ((c = fgetc(f)) != '\n' && c != EOF) {
        }
    ungetc(c, f);
    size_t nodes = 0;
    // The limit keeps a damaged count from causing a huge allocation.
    bool ok = fscanf(f, "%zu", &nodes) == 1 && nodes < 100000000;
    positions.assign(ok ? 3 * nodes : 0, 0.0f);
    for (float &value : positions)
        if (fscanf(f, "%f", &value) != 1) ok = false;
    fclose(f);
    return ok;
}
