/*
 * Exports the library's symbols when building it, and imports them everywhere else.
 */
#ifndef CVXGLOBAL_H
#define CVXGLOBAL_H

#include <QtCore/qglobal.h>

#if defined(CVX_BUILDING_LIBRARY)
#define CVX_EXPORT Q_DECL_EXPORT
#else
#define CVX_EXPORT Q_DECL_IMPORT
#endif

#endif // CVXGLOBAL_H
