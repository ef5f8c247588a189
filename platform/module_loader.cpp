/*
 * Finds a module's shared library, loads it with dlopen and resolves one function with dlsym,
 * turning any failure into an Exception naming the file, where it was looked for and the loader's
 * reason. The one-argument form prefers modules beside the running executable when a
 * QCoreApplication exists and the file is there; otherwise it hands dlopen the bare file name so
 * the dynamic linker's own search applies. No handle is ever closed.
 */
#include "platform/module_loader.h"

#include "app/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace halvecor {

namespace {

QString fileName(const char* module) {
    // The module name becomes a library file name: "halvecor_keyring" gives
    // libhalvecor_keyring.so.
    return QStringLiteral("lib%1.so").arg(QLatin1String(module));
}

[[noreturn]] void cannotLoad(const char* module, const QString& where, const char* reason) {
    throw Exception(QStringLiteral("Cannot load the program's module %1 (%2): %3")
                        .arg(fileName(module), where, QString::fromLocal8Bit(reason)));
}

void* resolve(void* handle, const char* module, const QString& where, const char* function) {
    // Cleared first, so that a dlerror() read after a null dlsym result describes this lookup and
    // not an earlier one.
    dlerror();
    void* address = dlsym(handle, function);
    if (!address)
        cannotLoad(module, where, dlerror());
    return address;
}

} // namespace

void* moduleFunction(const QString& directory, const char* module, const char* function) {
    const QString path = QDir(directory).filePath(fileName(module));
    // Loaded once: dlopen hands out the same handle again.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        cannotLoad(module, path, dlerror());
    return resolve(handle, module, path, function);
}

void* moduleFunction(const char* module, const char* function) {
    const QString besideProgram =
        QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath() + QStringLiteral("/modules")
            : QString();
    if (!besideProgram.isEmpty() &&
        QFileInfo::exists(QDir(besideProgram).filePath(fileName(module))))
        return moduleFunction(besideProgram, module, function);
    // Called from the executable, dlopen searches the executable's own run path.
    const QByteArray name = QFile::encodeName(fileName(module));
    void* handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        cannotLoad(module, besideProgram.isEmpty() ? fileName(module) : besideProgram, dlerror());
    return resolve(handle, module, fileName(module), function);
}

} // namespace halvecor
