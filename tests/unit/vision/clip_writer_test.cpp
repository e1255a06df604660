// The camera's clip as recorded: the tags given at the start and those made for the size of its
// pictures (the camera's intrinsics at that size, portrait or landscape) are read back.
#include "platform/vision/CameraFeed.h"
#include "platform/vision/ClipWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ClipWriterTest, AClipKeepsTheIntrinsicsOfThePicturesItStores)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mv-clip-writer-test";
    std::filesystem::create_directories(dir);
    const vision::CameraModel fov; // 60 degrees, no calibration
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(480, 640)}) {
        SCOPED_TRACE(testing::Message() << size);
        const std::string path = (dir / "clip.mkv").string();
        std::string error;
        auto writer = vision::ClipWriter::open(path, {{vision::kMarkerWidthTag, "0.15"}}, error, {}, [&](int width, int height) {
            return std::map<std::string, std::string>{{vision::kIntrinsicsTag, vision::CameraModel::calibrationText(fov.at(width, height))}};
        });
        ASSERT_TRUE(writer) << error;
        for (int i = 0; i < 3; ++i)
            writer->add(std::make_shared<const cv::Mat>(size, CV_8UC3, cv::Scalar(40 * i, 90, 200)), 100 * i);
        ASSERT_TRUE(writer->finish(error)) << error;
        auto feed = vision::VideoFeed::openClip(path, error);
        ASSERT_TRUE(feed) << error;
        EXPECT_EQ(feed->tags().at(vision::kMarkerWidthTag), "0.15");
        const auto k = vision::CameraModel::parseCalibration(feed->tags().at(vision::kIntrinsicsTag));
        ASSERT_TRUE(k);
        const vision::Intrinsics want = vision::Intrinsics::fromVerticalFov(size.width, size.height, 60);
        EXPECT_EQ(k->width, size.width);
        EXPECT_EQ(k->height, size.height);
        EXPECT_NEAR(k->fx, want.fx, 0.01);
        EXPECT_NEAR(k->fy, want.fy, 0.01);
        EXPECT_NEAR(k->cy, want.cy, 0.01);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
