// The second page allocation of this process fails: the vertex array, after the triangle array
// was already made. The mesh must come back empty and leave nothing allocated.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "tests/cloth/TestCloth.h"

TEST(ClothRenderMesh, FailedAllocationGivesNoMeshAndKeepsNothing) {
    remove("cloth_mesh_alloc.log");
    // The allocator reads its test settings at its first call, which comes below.
    static char failAt[] = "VELUMO_FAIL_PAGE_ALLOC=2";
    static char logPath[] = "VELUMO_PAGE_ALLOC_LOG=cloth_mesh_alloc.log";
    putenv(failAt);
    putenv(logPath);
    ClothSetup setup;
    setup.columns = setup.rows = 6;
    TestCloth sheet(setup);
    ClothState &cloth = sheet.cloth;
    int32_t vertexCount = -1, triangleCount = -1;
    MeshTriangle *triangles = reinterpret_cast<MeshTriangle *>(&vertexCount);
    MeshVertex *vertices = reinterpret_cast<MeshVertex *>(&vertexCount);
    buildRenderMesh(cloth, &vertexCount, &triangleCount, &triangles, &vertices, 1);
    EXPECT_EQ(vertexCount, 0);
    EXPECT_EQ(triangleCount, 0);
    EXPECT_EQ(triangles, nullptr);
    EXPECT_EQ(vertices, nullptr);

    FILE *log = fopen("cloth_mesh_alloc.log", "r");
    ASSERT_NE(log, nullptr);
    long calls = 0, live = -1, lastCalls = 0, lastLive = -1;
    while (fscanf(log, "%ld %ld", &calls, &live) == 2) lastCalls = calls, lastLive = live;
    fclose(log);
    EXPECT_EQ(lastCalls, 2);  // two allocations asked for
    EXPECT_EQ(lastLive, 0);   // the one that succeeded was released
}
