import BarcodeManager from '../labels/BarcodeManager';
import ProductListTab from '../catalog/ProductListTab';
import { ProductMasterHeader, useProductDesigner } from '../catalog/ProductMaster';
import SettingsTab from '../catalog/SettingsTab';
import '../catalog/catalog.css';

// The three product pages of the start menu, each one part of the product
// master on its own, in the desktop's dark scheme.

// "/product-variant": the product list and the product designer.
export function ProductVariant() {
  const designer = useProductDesigner();
  return (
    <div className="tv-cat-page tv-cat-kit">
      <ProductMasterHeader onNew={() => designer.openDesigner(null)} />
      <ProductListTab onEdit={(id) => designer.openDesigner(id)} version={designer.version} />
      {designer.element}
    </div>
  );
}

// "/product-barcode": the barcode label designer.
export function ProductBarcodePage() {
  return (
    <div className="tv-cat-page tv-cat-kit">
      <BarcodeManager />
    </div>
  );
}

// "/product-attribute": the catalogue settings.
export function ProductAttribute() {
  return (
    <div className="tv-cat-page tv-cat-kit">
      <SettingsTab />
    </div>
  );
}
