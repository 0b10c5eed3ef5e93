// The engine brought up in this process on fixture files: the pipelines'
// materials and the composed scene, as the frame loop relies on them.
#include "engine/vk_engine.h"
#include "tests/support/fixture_production.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <set>
#include <string>

namespace {

// The engine is brought up once for the suite and shared by its tests, so a test that changes it
// has to undo the change.
class ComposedEngine : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new TempDirectory("e2e-composition", {.becomeWorkingDirectory = true, .keepAfterFailure = true});
        FixtureOptions options;
        options.width = 320;
        options.height = 180;
        options.musicSeconds = 1.0;
        write_production_files(folder->path(), options);
        engine = new VkEngine{};
        // init is handed no folder, so the temporary folder must be the working directory and hold
        // the fixture files before this call.
        engine->init(options.width, options.height, false, "Zar Mun");
    }
    static void TearDownTestSuite()
    {
        // The engine goes first, while the folder it was started in still exists.
        engine->cleanup();
        delete engine;
        delete folder;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test reaches into an engine
    // that did not come up.
    void SetUp() override { ASSERT_TRUE(engine->initialized); }

    static inline TempDirectory* folder = nullptr;
    static inline VkEngine* engine = nullptr;
};

const char* const letter_materials[] = {"fontZ", "fontA", "fontR", "fontM", "fontU", "fontN"};

TEST_F(ComposedEngine, LettersShareOnePipelineThePlanetPostProcessAndStarsHaveTheirOwn)
{
    EXPECT_EQ(engine->materials.size(), 11u);
    const Material* planet = engine->find_material("flowmap");
    const Material* post = engine->find_material("postprocess");
    const Material* stars = engine->find_material("stars");
    ASSERT_NE(planet, nullptr);
    ASSERT_NE(post, nullptr);
    ASSERT_EQ(stars, engine->starMaterial);
    for (const Material* own : {post, stars}) {
        EXPECT_NE(own->pipeline, VK_NULL_HANDLE);
        EXPECT_NE(own->pipeline, planet->pipeline);
        EXPECT_NE(own->pipelineLayout, planet->pipelineLayout);
    }
    EXPECT_NE(stars->pipeline, post->pipeline);
    EXPECT_EQ(stars->textureSet, VK_NULL_HANDLE) << "the stars sample nothing";
    // Composing texel for texel and the frame picture's black centre are
    // drawn from the same images, each by a pipeline of its own.
    std::set<VkPipeline> postPipelines{post->pipeline};
    for (const char* name : {"postprocess_texel", "postprocess_interior"}) {
        SCOPED_TRACE(name);
        const Material* variant = engine->find_material(name);
        ASSERT_NE(variant, nullptr);
        EXPECT_EQ(variant->textureSet, post->textureSet);
        EXPECT_EQ(variant->pipelineLayout, post->pipelineLayout);
        EXPECT_NE(variant->pipeline, VK_NULL_HANDLE);
        postPipelines.insert(variant->pipeline);
    }
    EXPECT_EQ(postPipelines.size(), 3u);
    // The letters' pipeline is the planet's shaders with the letters' steps.
    const Material* firstLetter = engine->find_material(letter_materials[0]);
    ASSERT_NE(firstLetter, nullptr);
    EXPECT_NE(firstLetter->pipeline, planet->pipeline);
    EXPECT_NE(planet->textureSet, VK_NULL_HANDLE);
    std::set<VkDescriptorSet> textureSets{post->textureSet, planet->textureSet};
    for (const char* name : letter_materials) {
        SCOPED_TRACE(name);
        const Material* material = engine->find_material(name);
        ASSERT_NE(material, nullptr);
        EXPECT_NE(material->pipeline, VK_NULL_HANDLE);
        EXPECT_EQ(material->pipeline, firstLetter->pipeline);
        EXPECT_EQ(material->pipelineLayout, planet->pipelineLayout);
        EXPECT_NE(material->textureSet, VK_NULL_HANDLE);
        textureSets.insert(material->textureSet);
    }
    EXPECT_EQ(textureSets.size(), 8u) << "every material has a texture set of its own";
}

TEST_F(ComposedEngine, FindMaterialOfUnknownNameInsertsNothing)
{
    // The size is compared because a lookup through a map's operator[] would add an empty entry
    // for each unknown name.
    const size_t before = engine->materials.size();
    // Differs from the registered "fontZ" in case alone, so the lookup has to be case-sensitive.
    EXPECT_EQ(engine->find_material("fontz"), nullptr);
    EXPECT_EQ(engine->find_material(""), nullptr);
    EXPECT_EQ(engine->materials.size(), before);
}

TEST_F(ComposedEngine, RegisteringANameAgainReplacesItAndClearsItsTextureSet)
{
    const Material* planet = engine->find_material("flowmap");
    Material* first = engine->register_material(planet->pipeline, planet->pipelineLayout, "scratch");
    // Gives the first registration a real texture set, so that the null handle seen later shows it
    // was cleared and not merely never set.
    first->textureSet = planet->textureSet;
    Material* again = engine->register_material(VK_NULL_HANDLE, VK_NULL_HANDLE, "scratch");
    EXPECT_EQ(again, engine->find_material("scratch"));
    EXPECT_EQ(again->textureSet, VK_NULL_HANDLE);
    EXPECT_EQ(again->pipeline, VK_NULL_HANDLE);
    // Without this the shared engine would hold eleven materials, and the count of ten would
    // depend on the order of the tests.
    engine->materials.erase("scratch");
}

TEST_F(ComposedEngine, SceneListsHoldThePlanetTheSixLettersAndThePostProcessObjects)
{
    struct Expected {
        const char* mesh;
        const char* material;
        glm::vec3 position;
    };
    const Expected scene[] = {
        {"planet", "flowmap", {0.0f, 0.0f, 0.0f}}, {"quad", "fontZ", {-4.8f, 0.0f, -20.0f}},
        {"quad", "fontA", {-3.2f, 0.0f, -20.0f}},  {"quad", "fontR", {-1.6f, 0.0f, -20.0f}},
        {"quad", "fontM", {1.6f, 0.0f, -20.0f}},   {"quad", "fontU", {3.2f, 0.0f, -20.0f}},
        {"quad", "fontN", {4.8f, 0.0f, -20.0f}},
    };
    const SceneObjects& composed = engine->sceneObjects;
    const SceneObject* objects[] = {&composed.planet,     &composed.letters[0], &composed.letters[1],
                                    &composed.letters[2], &composed.letters[3], &composed.letters[4],
                                    &composed.letters[5]};
    ASSERT_EQ(std::size(composed.letters) + 1, std::size(scene));
    for (size_t i = 0; i < std::size(scene); ++i) {
        SCOPED_TRACE(scene[i].material);
        const SceneObject& object = *objects[i];
        EXPECT_EQ(object.mesh, engine->find_mesh(scene[i].mesh));
        EXPECT_EQ(object.material, engine->find_material(scene[i].material));
        const glm::mat4 expected = glm::translate(glm::mat4{1.0f}, scene[i].position);
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                EXPECT_NEAR(object.transform[column][row], expected[column][row], 1e-6f);
            }
        }
    }
    const char* postMaterials[] = {"postprocess", "postprocess_texel", "postprocess_interior"};
    ASSERT_EQ(engine->postProcessObjects.size(), std::size(postMaterials));
    for (size_t i = 0; i < std::size(postMaterials); ++i) {
        EXPECT_EQ(engine->postProcessObjects[i].mesh, engine->find_mesh("triangle"));
        EXPECT_EQ(engine->postProcessObjects[i].material, engine->find_material(postMaterials[i]));
        EXPECT_EQ(engine->postProcessObjects[i].transform, glm::mat4{1.0f});
    }
}

} // namespace
