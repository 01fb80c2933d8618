// The running program, as later starts see it: holds the instance NAME, says "listening"
// on stdout, then either answers starts until killed ("answer"), or is busy for MS
// milliseconds and ends without answering, as a close that writes the settings does
// ("close MS").

#include "qt/SingleInstance.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        return 2;
    }
    corvatine::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (instance.handOverToRunningInstance()) {
        return 3;
    }
    std::puts("listening");
    std::fflush(stdout);
    if (std::string_view(argv[2]) == "close" && argc == 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
        return 0;
    }
    return application.exec();
}
