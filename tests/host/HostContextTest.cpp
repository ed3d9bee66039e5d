/*
 * Tests the host library's HostApplication and ComponentHandler. The handler records each callback
 * as a HandlerCall, in call order, with the fields that call does not use left zero.
 * waitForRestart lets a test block, from another thread, until a restartComponent call has arrived
 * whose flags hold every flag asked for.
 */
#include "tambro/host/HostContext.h"
#include "tambro/host/Text.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace tambro::host;
using namespace std::chrono_literals;
using Kind = HandlerCall::Kind;

TEST (HostApplication, NamesItselfAndCreatesNothing)
{
    auto host = owned (new HostApplication());
    String128 name{};
    EXPECT_EQ (host->getName (name), kResultOk);
    EXPECT_EQ (utf16ToUtf8 (name), HostApplication::hostName);

    TUID cid{}, iid{};
    // Starting non-null shows that a refused createInstance clears the out pointer.
    void* object = &cid;
    EXPECT_EQ (host->createInstance (cid, iid, &object), kNoInterface);
    EXPECT_EQ (object, nullptr);

    void* unknown = nullptr;
    EXPECT_EQ (host->queryInterface (IHostApplication::iid, &unknown), kResultOk);
    EXPECT_NE (unknown, nullptr);
    // In the VST3 convention queryInterface adds a reference; this release hands it back.
    host->release();
}

TEST (ComponentHandler, RecordsEveryCallInOrder)
{
    auto handler = owned (new ComponentHandler());
    handler->beginEdit (7);
    handler->performEdit (7, 0.25);
    handler->endEdit (7);
    handler->restartComponent (kParamValuesChanged | kLatencyChanged);
    handler->setDirty (true);

    // setDirty(true) is recorded as flags 1.
    const std::vector<HandlerCall> expected = {
        {Kind::beginEdit, 7, 0.0, 0},
        {Kind::performEdit, 7, 0.25, 0},
        {Kind::endEdit, 7, 0.0, 0},
        {Kind::restartComponent, 0, 0.0, kParamValuesChanged | kLatencyChanged},
        {Kind::setDirty, 0, 0.0, 1}};
    EXPECT_EQ (handler->calls(), expected);

    handler->clear();
    EXPECT_TRUE (handler->calls().empty());
}

TEST (ComponentHandler, AnswersTheSecondHandlerInterface)
{
    auto handler = owned (new ComponentHandler());
    void* object = nullptr;
    ASSERT_EQ (handler->queryInterface (IComponentHandler2::iid, &object), kResultOk);
    // A call made through the second interface lands in the same record.
    EXPECT_EQ (static_cast<IComponentHandler2*> (object)->setDirty (false), kResultOk);
    handler->release();
    EXPECT_EQ (handler->calls(), (std::vector<HandlerCall>{{Kind::setDirty, 0, 0.0, 0}}));
}

TEST (ComponentHandler, WaitsForARestartFromAnotherThread)
{
    auto handler = owned (new ComponentHandler());
    std::thread messageThread (
        [&handler]
        {
            // The delay makes it likely that waitForRestart is already waiting when the calls
            // arrive.
            std::this_thread::sleep_for (20ms);
            handler->restartComponent (kLatencyChanged);
            handler->restartComponent (kParamValuesChanged | kParamTitlesChanged);
        });

    // Met by the second call, whose flags hold kParamValuesChanged among others.
    EXPECT_TRUE (handler->waitForRestart (kParamValuesChanged, 5s));
    messageThread.join();

    // Only calls whose flags hold every asked-for flag count.
    EXPECT_TRUE (handler->waitForRestart (kLatencyChanged, 0ms));
    // Each flag appears in some call, but no single call holds both.
    EXPECT_FALSE (handler->waitForRestart (kParamValuesChanged | kLatencyChanged, 20ms));
    EXPECT_FALSE (handler->waitForRestart (kIoChanged, 20ms));
}

} // namespace
