#include "app/icr_setup.h"

#include "platform/message/message_sink.h"
#include "recognition/client/icr_client.h"

namespace tw::app {

void PrepareBuiltInRecognizer() {
    recognition::CIcrClient& client = recognition::IcrClient();
    client.ApplyOrientations();
    client.OpenDefault();
    client.SetTrained(-1, 1);
}

void CloseBuiltInRecognizer() {
    // What was learned during the run is lost when the save fails: say so.
    if (!recognition::IcrClient().CloseFiles(-1))
        message::CurrentSink().Show(
            {50016, "ファイルを保存することができません", message::MB_OK | message::MB_ICONWARNING, {}});
}

}  // namespace tw::app
