/*
 * Never deletes the application it builds; argc and argv are static because QApplication keeps
 * referring to them.
 */
#include "ui/TestApplication.h"

QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
